/*
 * Picks the proxy from the environment once per process and decides which callers go through it.
 * The first usable variable is given a scheme if it lacks one, judged by http::check_proxy and
 * logged in redacted form. The outcome sits in one mutex-guarded slot, so later changes to the
 * environment have no effect until reset_for_tests empties it. The address found and the route
 * taken are separate answers: a proxy that cannot be used is still reported, while traffic goes
 * direct.
 */
#include "ruvo_platform/proxy.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_platform::proxy {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, cp = b & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end is invalid: with i = 0, extra = 2 and two bytes in all, 0 + 2
    // >= 2 refuses it before s[2] is read.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below 0x800, and so is
    // overlong.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += extra + 1;
  }
  return true;
}

bool scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '.' ||
         c == '-';
}

// The proxy found once and the client's verdict on it, kept for the process.
struct Found {
  std::optional<std::string> address;
  http::Proxy route = http::Proxy::direct();
};

struct FoundSlot {
  std::mutex lock;
  std::optional<Found> found;
};

FoundSlot& found_slot() {
  static FoundSlot s;
  return s;
}

Found find() {
  Found f;
  auto value = from_env();
  if (!value) return f;
  f.address = value->find("://") != std::string::npos ? *value : "http://" + *value;
  if (auto usable = http::check_proxy(*f.address); !usable) {
    ruvo_cfg::log::warn("ruvo_platform::proxy", fmt::format("network: the proxy {} cannot be used: {}",
                                                            redact(*f.address), ruvo_cfg::err(usable.error())));
    // The address stays set but the route is still direct, its initial value.
    return f;
  }
  ruvo_cfg::log::info("ruvo_platform::proxy", fmt::format("network: through the proxy {}", redact(*f.address)));
  f.route = http::Proxy::via(*f.address);
  return f;
}

const Found& found() {
  FoundSlot& s = found_slot();
  std::lock_guard hold(s.lock);
  // The lock is held during the search, so simultaneous first callers cause one search and one log
  // line. find() must not call found(), as the mutex is not recursive.
  if (!s.found) s.found = find();
  return *s.found;
}

}  // namespace

// The order of kVariables is the order of preference. A variable that is unset, blank or not UTF-8
// is passed over and the next one tried.
std::optional<std::string> from_env() {
  for (std::string_view name : kVariables) {
    const char* raw = std::getenv(std::string(name).c_str());
    if (raw == nullptr) continue;
    const std::string_view value(raw);
    if (!valid_utf8(value)) continue;
    const std::string_view trimmed = ruvo_cfg::trim(value);
    if (trimmed.empty()) continue;
    return std::string(trimmed);
  }
  return std::nullopt;
}

std::optional<std::string> system_proxy() { return found().address; }

http::Proxy system_route() { return found().route; }

http::Proxy for_caller(Caller caller) {
  switch (caller) {
    case Caller::host_status:
    case Caller::server_list:
      return http::Proxy::direct();
    case Caller::updater:
    case Caller::plugin_catalog:
    case Caller::pubsub_topics:
    case Caller::tunnel_download:
      return system_route();
  }
  return http::Proxy::direct();
}

std::string redact(std::string_view address) {
  const std::string_view text = ruvo_cfg::trim(address);
  std::optional<std::string_view> scheme;
  std::string_view rest = text;
  if (const std::size_t sep = text.find("://"); sep != std::string_view::npos) {
    const std::string_view before = text.substr(0, sep);
    if (std::all_of(before.begin(), before.end(), scheme_char)) {
      scheme = before;
      rest = text.substr(sep + 3);
    }
  }
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t last_at = rest.rfind('@');
  const auto with_scheme = [&](std::string_view tail) {
    return scheme ? fmt::format("{}://{}", *scheme, tail) : std::string(tail);
  };
  if (last_at != std::string_view::npos && last_at >= authority.size()) return with_scheme("***");
  // The last '@' is used, so a password that itself contains '@' is hidden whole.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return with_scheme(authority);
  return with_scheme(fmt::format("***@{}", authority.substr(at + 1)));
}

// The reference returned by found() ends here, so no other thread may be using it at the time.
void reset_for_tests() {
  FoundSlot& s = found_slot();
  std::lock_guard hold(s.lock);
  s.found.reset();
}

}  // namespace ruvo_platform::proxy
