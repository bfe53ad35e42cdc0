/*
 * Finds the tunnel URL that a session's host has announced on a pub/sub topic. The topic name is
 * derived from the session number, so host and guest meet there without exchanging anything else.
 * Each line of the answer is reduced to its "message" field, opened with the host key check and
 * tested for age, and the newest that passes wins. A failed read and a topic without a valid
 * announcement look the same to the caller: nothing.
 */
#include "ruvo_net/bridge.hpp"

#include <sodium.h>

#include <array>

#include <fmt/format.h>

#include "announcements.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_net/hostkey.hpp"

namespace ruvo_net::bridge {

namespace {

constexpr std::uint64_t kAhead = 43200;   // 12 hours
constexpr std::uint64_t kBefore = 86400;  // 24 hours

bool holds_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (ruvo_cfg::white_space_at(s, i) > 0) return true;
  }
  return false;
}

struct Relay {
  std::string url;
  std::uint64_t time = 0;
};

// "W TIME URL", as the host's key signed it for the purpose "relay".
std::optional<Relay> relay_of(std::string_view message, std::uint64_t session) {
  // The signature is checked before any field is read, so the parsing below sees only what the
  // session's key signed.
  const auto body = hostkey::opened(session, "relay", message);
  if (!body || !body->starts_with("W ")) return std::nullopt;
  const std::string_view rest = std::string_view(*body).substr(2);
  // For "W 1700000000 URL" the rest begins at the time, and the blank at index 10 ends it.
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto time = detail::announced_time(rest.substr(0, blank));
  const std::string_view url = ruvo_cfg::trim(rest.substr(blank + 1));
  const std::size_t length = detail::characters(url);
  if (!time || length < 8 || length > 299 || !url.starts_with("https://") || holds_white_space(url)) {
    return std::nullopt;
  }
  return Relay{std::string(url), *time};
}

}  // namespace

std::optional<std::string> json_field(std::string_view line, std::string_view key) {
  // The colon and opening quote must follow the key directly; a blank between them means no match.
  const std::string needle = fmt::format("\"{}\":\"", key);
  const std::size_t at = line.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  std::string out;
  for (std::size_t i = at + needle.size(); i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == line.size()) return std::nullopt;
    // The character after a backslash stands for itself except n and t, so an escaped quote does
    // not end the value.
    out += line[i] == 'n' ? '\n' : line[i] == 't' ? '\t' : line[i];
  }
  return std::nullopt;
}

std::string session_topic(std::uint64_t session) {
  std::string input = "vask2qe-topic";
  // Lowest byte first, always eight: session 0x0102 appends 02, 01 and six zero bytes. Another
  // order would give another topic.
  for (int i = 0; i < 8; ++i) input += static_cast<char>((session >> (8 * i)) & 0xFF);
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  if (detail::sodium_ready()) {
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(input.data()), input.size());
  }
  std::string out = "vask2qe-";
  // Twelve digest bytes make 24 hexadecimal digits, so with the prefix a topic is 32 characters
  // long.
  for (std::size_t i = 0; i < 12; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

std::optional<std::string> newest_tunnel(std::string_view topic_answer, std::uint64_t session, std::uint64_t now) {
  std::optional<Relay> best;
  for (std::string_view line : detail::topic_lines(topic_answer)) {
    const auto message = json_field(line, "message");
    if (!message) continue;
    auto relay = relay_of(*message, session);
    if (!relay || !detail::fresh(relay->time, now, kAhead, kBefore)) continue;
    // At equal times the later line replaces the earlier one.
    if (!best || relay->time >= best->time) best = std::move(relay);
  }
  if (!best) return std::nullopt;
  return std::move(best->url);
}

std::optional<std::string> lookup_tunnel(std::uint64_t session) {
  if (ruvo_cfg::flags::is_set_now(ruvo_cfg::flags::RUVO_NO_BRIDGE)) return std::nullopt;
  const auto answer = detail::read_topic(session_topic(session), "6h");
  if (!answer) return std::nullopt;
  return newest_tunnel(*answer, session, hostkey::now());
}

}  // namespace ruvo_net::bridge
