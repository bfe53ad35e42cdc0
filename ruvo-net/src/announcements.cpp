/*
 * Fetches the text of a pub/sub topic and provides the small parsers that take its announcements
 * apart. The split functions return views into the caller's text, so that text must outlive them.
 * Parsers report bad input as an empty optional and leave it to the caller to skip the message.
 */
#include "announcements.hpp"

#include <sodium.h>

#include <charconv>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_platform/proxy.hpp"

namespace ruvo_net::detail {

namespace {

constexpr std::chrono::milliseconds kTopicLimit{8000};
constexpr std::uint64_t kTopicBodyLimit = 1ULL << 20;

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool sodium_ready() {
  // The static is set once, on the first call and safely across threads; a failed start is
  // remembered and not tried again. sodium_init gives 1 when the library was already set up, hence
  // ">= 0".
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<SignedParts> split_signed(std::string_view message) {
  const std::string_view m = ruvo_cfg::trim(message);
  // The last " #" counts, so a body may hold one itself: "a #b #c" gives "a #b" and "c".
  const std::size_t at = m.rfind(" #");
  if (at == std::string_view::npos) return std::nullopt;
  return SignedParts{m.substr(0, at), m.substr(at + 2)};
}

std::optional<std::vector<std::uint8_t>> hex_bytes(std::string_view text) {
  const std::string_view t = ruvo_cfg::trim(text);
  // Two digits make a byte, so an odd length is refused; an empty text gives an empty list, not a
  // failure.
  if (t.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(t.size() / 2);
  for (std::size_t i = 0; i < t.size(); i += 2) {
    const int hi = hex_digit_value(t[i]);
    const int lo = hex_digit_value(t[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::optional<std::uint64_t> announced_time(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters and values beyond 64 bits are both refused.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the top bits 10 and are not counted.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

bool fresh(std::uint64_t time, std::uint64_t now, std::uint64_t ahead, std::uint64_t before) {
  // The test of now < before keeps the unsigned subtraction from wrapping: with now 1000 and
  // before 2400 there is no lower bound.
  return time <= now + ahead && (now < before || time >= now - before);
}

std::vector<std::string_view> topic_lines(std::string_view answer) {
  std::vector<std::string_view> out;
  while (!answer.empty()) {
    const std::size_t end = answer.find('\n');
    std::string_view line = answer.substr(0, end);
    // "a\r\nb\r" gives "a" and "b\r"; a final line feed adds no empty line.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    answer.remove_prefix(end + 1);
  }
  return out;
}

tl::expected<std::string, TextFailure> read_topic(std::string_view topic, std::string_view window) {
  const auto table = ruvo_cfg::endpoints::current();
  const auto client = web_client(ruvo_platform::proxy::for_caller(ruvo_platform::proxy::Caller::pubsub_topics),
                                 kTopicLimit, kTopicBodyLimit);
  return get_text(client, fmt::format("{}/{}/json?poll=1&since={}", table->pubsub_base, topic, window));
}

}  // namespace ruvo_net::detail
