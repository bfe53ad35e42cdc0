/*
 * Fetches a text over HTTP within a size and time limit and returns it as valid UTF-8. The body is
 * gathered whole before it is repaired, so a character split between two chunks is not damaged.
 * Failures are sorted by whether the host had already answered.
 */
#include "web_text.hpp"

#include <fmt/format.h>

namespace ruvo_net::detail {

namespace http = ruvo_platform::http;

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t sequence_at(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  // Only the second byte has narrower bounds: after E0 and F0 they refuse overlong forms, after ED
  // surrogates, after F4 values above U+10FFFF.
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (at + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto t = static_cast<unsigned char>(s[at + k]);
    if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t n = sequence_at(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // One byte at a time, so E2 82 41 gives two U+FFFD and then "A".
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

http::Client web_client(http::Proxy proxy, std::chrono::milliseconds overall, std::uint64_t body_limit) {
  http::Settings settings;
  settings.user_agent = "Kelvara";
  settings.overall_timeout = overall;
  settings.read_timeout = std::chrono::milliseconds(0);
  settings.connect_timeout = overall;
  settings.body_limit = body_limit;
  return http::Client(std::move(proxy), settings);
}

tl::expected<std::string, TextFailure> get_text(const http::Client& client, const std::string& url) {
  std::string body;
  bool answered = false;
  auto head = client.stream(
      {.url = url},
      [&](std::string_view chunk) {
        body.append(chunk);
        return true;
      },
      [&](const http::Head&) {
        answered = true;
        return true;
      });
  if (!head) {
    // Too large a body counts as a body failure in any case; a refused status does not, although
    // the host answered.
    const bool in_body = head.error().kind == http::Failure::Kind::too_large ||
                         (answered && head.error().kind != http::Failure::Kind::status);
    return tl::unexpected(TextFailure{in_body, head.error().text()});
  }
  return lossy_utf8(body);
}

}  // namespace ruvo_net::detail
