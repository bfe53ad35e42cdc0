/*
 * Tells in words where a typed join entry would lead, or why it cannot be used. describe_join
 * tries the possible forms in a fixed order and the first that fits decides; once a text counts as
 * a code or a number, its error is final and no later form is tried. What fits no form ends in
 * describe_name, which also holds the general refusal. Names are judged by their shape alone and
 * are not looked up.
 */
#include "ruvo_net/join_target.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_net/session_code.hpp"
#include "ruvo_net/ws_urls.hpp"

namespace ruvo_net::join_target {

namespace {

ruvo_cfg::Error refusal(std::string message) {
  return ruvo_cfg::Error(std::move(message), ruvo_cfg::ErrorKind::InvalidInput);
}

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Digits only, at least one, at most 65535.
std::optional<std::uint16_t> plain_port(std::string_view s) {
  // The test for empty is needed because all_of is true for an empty range.
  if (s.empty() || !std::all_of(s.begin(), s.end(), ascii_digit)) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked at each digit, so value stays below 655360 and cannot overflow however long the text
    // is.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// An optional "+", then digits, at most 65535.
std::optional<std::uint16_t> signed_port(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  return plain_port(s);
}

std::optional<std::string> ipv4_text(std::string_view s) {
  // inet_pton needs a zero-terminated string, which a view does not promise.
  const std::string text(s);
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  char out[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &a, out, sizeof out) == nullptr) return std::nullopt;
  return std::string(out);
}

std::optional<std::string> ipv6_text(std::string_view s) {
  const std::string text(s);
  in6_addr a{};
  if (::inet_pton(AF_INET6, text.c_str(), &a) != 1) return std::nullopt;
  // Reading and writing back gives one spelling per address: "0:0:0:0:0:0:0:1" becomes "::1".
  char out[INET6_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET6, &a, out, sizeof out) == nullptr) return std::nullopt;
  return std::string(out);
}

// "1.2.3.4:5" or "[::1]:5" in its standard form.
std::optional<std::string> socket_address(std::string_view s) {
  if (s.starts_with('[')) {
    // In "[::1]:5" the "]:" is at index 4, so three characters from index 1 are the address and
    // "5" is the port.
    const std::size_t close = s.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    const auto ip = ipv6_text(s.substr(1, close - 1));
    const auto port = plain_port(s.substr(close + 2));
    if (!ip || !port) return std::nullopt;
    return fmt::format("[{}]:{}", *ip, *port);
  }
  // A bare "::1" is cut into ":" and "1", fails as IPv4 and is left to the later IPv6 test.
  const std::size_t colon = s.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto ip = ipv4_text(s.substr(0, colon));
  const auto port = plain_port(s.substr(colon + 1));
  if (!ip || !port) return std::nullopt;
  return fmt::format("{}:{}", *ip, *port);
}

ruvo_cfg::Result<std::string> describe_code(std::string_view text) {
  auto code = SessionCode::decode(text);
  if (!code) return ruvo_cfg::fail(std::move(code.error()));
  // A code can decode well and still belong to a game that speaks another protocol, so this is
  // asked before any address is shown.
  if (code->protocol != kLanProtocol) {
    return ruvo_cfg::fail(refusal(fmt::format(
        "this code was made by a game with LAN protocol {}, this one speaks {} - both players need the same version",
        code->protocol, kLanProtocol)));
  }
  std::string where;
  // With no adapter name, labels come from the address ranges alone, so ZeroTier, VPN and virtual
  // machines cannot appear here.
  for (const HostSocket& s : code->addrs()) {
    if (!where.empty()) where += " or ";
    where += fmt::format("{} ({})", s.text(), addrs::label(addrs::classify(s.ip, "")));
  }
  // Twelve digits hold the 48 bits of a session number; smaller ones are filled with zeros.
  return fmt::format("session {:012X} hosted at {}", code->id, where);
}

ruvo_cfg::Result<std::string> describe_port(std::string_view text) {
  std::uint32_t port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // "99999999999" overflows 32 bits and is caught by ec; "70000" fits and is caught by the range
  // test.
  if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) {
    return ruvo_cfg::fail(refusal(fmt::format("the number {} is not a port (1 to 65535)", text)));
  }
  return fmt::format("a session hosted on this computer, port {}", port);
}

ruvo_cfg::Result<std::string> describe_name(std::string_view text) {
  std::string_view name = text;
  std::uint16_t port = kDefaultGamePort;
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view after = text.substr(colon + 1);
    const auto read = signed_port(after);
    // "host:" ends here too, since an empty port text reads as nothing.
    if (!read || *read == 0) {
      return ruvo_cfg::fail(refusal(fmt::format("the part after ':' must be a port (1 to 65535), not '{}'", after)));
    }
    name = text.substr(0, colon);
    port = *read;
  }
  const bool shaped = !name.empty() && name.size() <= 253 &&
                      std::all_of(name.begin(), name.end(),
                                  [](char c) { return ascii_letter(c) || ascii_digit(c) || c == '-' || c == '.'; }) &&
                      std::any_of(name.begin(), name.end(), ascii_letter);
  // Capitals and digits alone, without a dot, are a session code typed wrongly.
  const bool code_like = name.find('.') == std::string_view::npos && !ruvo_cfg::equals_ascii_nocase(name, "localhost") &&
                         std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || ascii_digit(c); });
  // "ABCD1234" is refused, while "abcd1234" and "PC.LAN" pass; "LOCALHOST" is exempt from the code
  // rule.
  if (!shaped || code_like) {
    return ruvo_cfg::fail(refusal(fmt::format("the entry '{}' is neither a session code (RUVO-XXXX-…), an address "
                                              "(192.168.1.20 or 192.168.1.20:27015), a port, nor empty (search)",
                                              text)));
  }
  // The colon, not the port value, tells whether a port was typed, because port already holds the
  // default.
  if (colon != std::string_view::npos) return fmt::format("the computer named {}, port {}", name, port);
  return fmt::format("the computer named {}, ports {}-{}", name, kDefaultGamePort, kLastLanPort);
}

}  // namespace

ruvo_cfg::Result<std::string> describe_join(std::string_view typed) {
  const std::string_view text = ruvo_cfg::trim(typed);
  constexpr std::array<std::string_view, 3> kSearch = {"auto", "discover", "search"};
  if (text.empty() ||
      std::any_of(kSearch.begin(), kSearch.end(), [&](auto w) { return ruvo_cfg::equals_ascii_nocase(text, w); })) {
    return std::string("search the local network for a hosted session");
  }
  // Asked before the name test, because ws_url also takes some hosts without a scheme, which would
  // otherwise be described as a computer name.
  if (auto url = ws::urls::ws_url(text)) {
    return fmt::format("a server on the internet, reached over a WebSocket ({})", *url);
  }
  if (looks_like_code(text)) return describe_code(text);
  // The text is not empty at this point, so the test cannot succeed on nothing.
  if (std::all_of(text.begin(), text.end(), ascii_digit)) return describe_port(text);
  if (auto socket = socket_address(text)) return fmt::format("the host at {}", *socket);
  if (auto ip = ipv4_text(text)) return fmt::format("the host at {}, ports {}-{}", *ip, kDefaultGamePort, kLastLanPort);
  if (auto ip = ipv6_text(text)) return fmt::format("the host at {}, ports {}-{}", *ip, kDefaultGamePort, kLastLanPort);
  return describe_name(text);
}

}  // namespace ruvo_net::join_target
