#include "ruvo_launcher_lib/drives/join_target.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_launcher_lib::join_target {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool has_blank_or_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F || ruvo_cfg::white_space_at(s, i) != 0) return true;
  }
  return false;
}

}  // namespace

ruvo_cfg::Result<std::string> describe_join(std::string_view text) {
  constexpr std::array<std::string_view, 3> kSearch = {"auto", "discover", "search"};
  if (text.empty() ||
      std::any_of(kSearch.begin(), kSearch.end(), [&](auto w) { return ruvo_cfg::equals_ascii_nocase(text, w); })) {
    return std::string("search the local network for a hosted session");
  }
  if (all_digits(text)) {
    std::uint32_t port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) {
      return ruvo_cfg::fail(fmt::format("the number {} is not a port (1 to 65535)", text),
                            ruvo_cfg::ErrorKind::InvalidInput);
    }
    return fmt::format("a session hosted on this computer, port {}", port);
  }
  // The target becomes one engine argument after "--lan-join"; one that looks
  // like an option could be read as one.
  if (text.front() == '-' || has_blank_or_control(text)) {
    return ruvo_cfg::fail(fmt::format("the entry '{}' is neither a session code (RUVO-XXXX-…), an address "
                                      "(192.168.1.20 or 192.168.1.20:27015), a port, nor empty (search)",
                                      text),
                          ruvo_cfg::ErrorKind::InvalidInput);
  }
  return fmt::format("the host at {}", text);
}

}  // namespace ruvo_launcher_lib::join_target
