/*
 * Finds the official server's current address from signed announcements on a pub/sub topic.
 * resolve_target sends the alias to resolve and hands back other text as it is. resolve reads the
 * topic's last hour, and newest_address keeps the latest announcement that is both fresh and
 * signed with the key from the endpoint table. Unlike the relay announcements of a session, these
 * messages do not carry their key.
 */
#include "ruvo_net/official.hpp"

#include <sodium.h>

#include <fmt/format.h>

#include "announcements.hpp"
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_net/bridge.hpp"
#include "ruvo_net/hostkey.hpp"

namespace ruvo_net::official {

namespace {

constexpr std::uint64_t kAhead = 300;    // seconds an announcement may lie in the future
// 40 minutes, less than the hour that resolve asks for, so older lines still arrive and are
// dropped by their signed time.
constexpr std::uint64_t kBefore = 2400;  // and in the past

struct Announcement {
  // A view into the message it was read from, valid only while that message lives.
  std::string_view address;
  std::uint64_t time = 0;
};

// "OFFICIAL ADDRESS TIME #SIGHEX", its signature checked with the key.
std::optional<Announcement> checked(std::string_view message, const std::vector<std::uint8_t>& key) {
  const auto split = detail::split_signed(message);
  if (!split) return std::nullopt;
  const std::string_view body = split->body;
  const std::size_t first = body.find(' ');
  // When the first blank is missing, npos is passed on, so one test of second covers both cases.
  const std::size_t second = first == std::string_view::npos ? first : body.find(' ', first + 1);
  // Exactly two blanks are allowed: "OFFICIAL A 5 6" is refused, and an address can hold no blank.
  if (second == std::string_view::npos || body.find(' ', second + 1) != std::string_view::npos) return std::nullopt;
  if (body.substr(0, first) != "OFFICIAL") return std::nullopt;
  const std::string_view address = body.substr(first + 1, second - first - 1);
  const auto time = detail::announced_time(body.substr(second + 1));
  const std::size_t length = detail::characters(address);
  if (!time || length < 8 || length > 300 || !address.starts_with("https://")) return std::nullopt;
  const auto signature = unhex(split->proof);
  // The order matters: both sizes are known to be right and libsodium is ready before the raw
  // pointers are read. An empty key fails the size test, so without a key no announcement passes.
  // The signature covers the body just as it stands before the last " #".
  if (!signature || signature->size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES ||
      !detail::sodium_ready() ||
      crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                                  key.data()) != 0) {
    return std::nullopt;
  }
  return Announcement{address, *time};
}

}  // namespace

bool is_alias(std::string_view text) { return ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(text), "kelvara"); }

std::optional<std::vector<std::uint8_t>> unhex(std::string_view text) { return detail::hex_bytes(text); }

std::optional<std::string> newest_address(std::string_view topic_answer, const std::vector<std::uint8_t>& key,
                                          std::uint64_t now) {
  std::optional<std::string> best;
  std::uint64_t best_time = 0;
  for (std::string_view line : detail::topic_lines(topic_answer)) {
    const auto message = bridge::json_field(line, "message");
    if (!message) continue;
    const auto a = checked(*message, key);
    if (!a || !detail::fresh(a->time, now, kAhead, kBefore)) continue;
    // At equal times the later line wins: of the times 100, 120 and 120 the third is kept.
    if (!best || a->time >= best_time) {
      // Copied, because the message that the view points into ends with this turn of the loop.
      best = std::string(a->address);
      best_time = a->time;
    }
  }
  return best;
}

ruvo_cfg::Result<std::string> resolve() {
  const auto table = ruvo_cfg::endpoints::current();
  const auto answer = detail::read_topic(table->official_topic, "1h");
  // A failed read is an error of its own, apart from a topic that was read but holds no valid
  // announcement.
  if (!answer) {
    if (answer.error().body) {
      return ruvo_cfg::fail(fmt::format("the answer of the topic service could not be read ({})", answer.error().text));
    }
    return ruvo_cfg::fail(fmt::format("the official server's address could not be read ({})", answer.error().text));
  }
  // A build from the sources pins no key: then no announcement is trusted.
  const auto key = unhex(table->official_key).value_or(std::vector<std::uint8_t>{});
  if (auto address = newest_address(*answer, key, hostkey::now())) return std::move(*address);
  return ruvo_cfg::fail("the official server is not online right now");
}

ruvo_cfg::Result<std::string> resolve_target(std::string_view text) {
  // White space and case are ignored for the alias only; other text is returned untrimmed. The
  // alias costs a web request, which this call waits for.
  if (is_alias(text)) return resolve();
  return std::string(text);
}

}  // namespace ruvo_net::official
