/*
 * Turns typed text into URLs: ws_url gives the WebSocket URL, http_base the web address beside it,
 * and web_bases the ordered list of web addresses to try. http_base starts from ws_url's answer,
 * so text refused there has no base either; web_bases asks http_base first and builds guesses from
 * host and port only when that gives nothing. Parsing and rebuilding go through libcurl's URL
 * handles, while names outside ASCII are mapped by ICU. Failure is an empty optional, or an empty
 * list from web_bases; nothing here opens a connection.
 */
#include "ruvo_net/ws_urls.hpp"

#include <curl/curl.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_net/join_target.hpp"

namespace ruvo_net::ws::urls {

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// libcurl hands out its own allocation, so the value is copied and then given back with curl_free.
// A part the URL does not have, such as a port nobody typed, comes back as nullopt.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

UrlHandle parsed(const std::string& text) {
  // A local static runs the global set-up once, even when several threads parse their first URL
  // together.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  UrlHandle url(ready ? curl_url() : nullptr, curl_url_cleanup);
  // c_str() would end at an embedded NUL and libcurl would parse the front part alone, so such
  // text is refused. The flag lets through schemes that libcurl may not support; ws_url picks the
  // allowed ones itself.
  if (!url || text.find('\0') != std::string::npos ||
      curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return UrlHandle(nullptr, curl_url_cleanup);
  }
  return url;
}

// A host name as DNS asks it: ASCII lower case, other letters through IDNA as
// web browsers map them; none when the name cannot be mapped. (libcurl's own
// conversion is not used: it leaks on names it cannot convert.)
std::optional<std::string> ascii_host(const std::string& host) {
  const bool ascii = std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return ruvo_cfg::ascii_lower(host);
  static UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  // The bound also keeps the cast of the length to 32 bits exact.
  if (idna == nullptr || host.size() > 1024) return std::nullopt;
  char out[1024];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t n = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<std::int32_t>(host.size()), out,
                                                 sizeof out, &info, &status);
  // Hyphens and lengths are not held against a name, as browsers do not.
  constexpr std::uint32_t kForgiven = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // A result that fills the whole buffer is refused too, so the longest mapped name is 1023 bytes.
  if (U_FAILURE(status) || (info.errors & ~kForgiven) != 0 || n <= 0 || n >= static_cast<std::int32_t>(sizeof out)) {
    return std::nullopt;
  }
  return ruvo_cfg::ascii_lower(std::string_view(out, static_cast<std::size_t>(n)));
}

// A null value removes the part; ws_url drops the port and fragment this way, http_base the query.
bool set(CURLU* url, CURLUPart which, const char* value) {
  return curl_url_set(url, which, value, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

// Labels of ASCII letters, digits and "-", each non-empty, joined by dots.
bool labels_ok(std::string_view s) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view label = s.substr(start, dot == s.npos ? s.npos : dot - start);
    if (label.empty() || !std::all_of(label.begin(), label.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        })) {
      return false;
    }
    if (dot == s.npos) return true;
    start = dot + 1;
  }
}

bool under_quick_tunnels(std::string_view host) {
  // The leading dot demands a label in front: with the domain trycloudflare.com, neither that name
  // itself nor xtrycloudflare.com passes. The comparison is by exact bytes, so the host must
  // already be in lower case, as ascii_host leaves it.
  const std::string suffix = "." + ruvo_cfg::endpoints::current()->quick_tunnel_domain;
  return host.size() > suffix.size() && host.ends_with(suffix) &&
         labels_ok(host.substr(0, host.size() - suffix.size()));
}

std::string_view without_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

bool holds_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (ruvo_cfg::white_space_at(s, i) > 0) return true;
  }
  return false;
}

// An unsigned 16-bit number: an optional "+", then digits only.
std::optional<unsigned> port_number(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so value never goes above 65535 * 10 + 9 = 655359 and cannot wrap,
    // however long the text.
    if (value > 65535) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::string> ws_url(std::string_view text) {
  std::string target(ruvo_cfg::trim(text));
  const bool explicit_scheme = target.find("://") != std::string::npos;
  if (!explicit_scheme) {
    // Refuses a backslash anywhere in text without a scheme, path included, before libcurl sees
    // it.
    if (target.find('\\') != std::string::npos) return std::nullopt;
    target = "https://" + target;
  }
  const UrlHandle url = parsed(target);
  if (!url) return std::nullopt;
  const auto typed_host = part(url.get(), CURLUPART_HOST);
  auto host = typed_host ? ascii_host(*typed_host) : std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  if (!host || host->empty() || !scheme) return std::nullopt;
  *scheme = ruvo_cfg::ascii_lower(*scheme);
  // Without a scheme only a quick tunnel counts as a web target; "example.com" gives none, which
  // leaves it free to be read as a plain host name.
  if (!explicit_scheme && !under_quick_tunnels(*host)) return std::nullopt;

  std::string ws_scheme;
  bool from_web = false;
  if (*scheme == "ws" || *scheme == "wss") {
    ws_scheme = *scheme;
  } else if (*scheme == "http" || *scheme == "https") {
    ws_scheme = *scheme == "http" ? "ws" : "wss";
    from_web = true;
  } else {
    return std::nullopt;
  }
  const std::string typed_path = part(url.get(), CURLUPART_PATH).value_or("/");
  std::string path(without_trailing_slashes(typed_path));
  // A web address names the site, so "/ws" is added once: "/game/" becomes "/game/ws" and "/a/ws/"
  // becomes "/a/ws". A typed ws address names the endpoint itself and keeps its path, trailing
  // slash included, unless there is none.
  if (from_web) {
    if (!path.ends_with("/ws")) path += "/ws";
  } else if (path.empty()) {
    path = "/ws";
  } else {
    path = typed_path;
  }
  const unsigned default_port = ws_scheme == "ws" ? 80 : 443;
  const auto port = part(url.get(), CURLUPART_PORT);
  const bool drop_port = port && port_number(*port) == default_port;
  if (!set(url.get(), CURLUPART_SCHEME, ws_scheme.c_str()) || !set(url.get(), CURLUPART_HOST, host->c_str()) ||
      (drop_port && !set(url.get(), CURLUPART_PORT, nullptr)) || !set(url.get(), CURLUPART_PATH, path.c_str()) ||
      !set(url.get(), CURLUPART_FRAGMENT, nullptr)) {
    return std::nullopt;
  }
  return part(url.get(), CURLUPART_URL);
}

std::optional<std::string> http_base(std::string_view text) {
  const auto ws = ws_url(text);
  if (!ws) return std::nullopt;
  const UrlHandle url = parsed(*ws);
  if (!url) return std::nullopt;
  const std::string scheme = part(url.get(), CURLUPART_SCHEME).value_or("");
  std::string path = part(url.get(), CURLUPART_PATH).value_or("/");
  // Takes off one "/ws" only, so "/ws/ws" leaves "/ws". A port dropped by ws_url needs no repair:
  // ws and http share 80, wss and https share 443.
  if (path.ends_with("/ws")) path.resize(path.size() - 3);
  if (!set(url.get(), CURLUPART_SCHEME, scheme == "wss" ? "https" : "http") ||
      !set(url.get(), CURLUPART_PATH, path.c_str()) || !set(url.get(), CURLUPART_QUERY, nullptr) ||
      !set(url.get(), CURLUPART_FRAGMENT, nullptr)) {
    return std::nullopt;
  }
  const auto out = part(url.get(), CURLUPART_URL);
  if (!out) return std::nullopt;
  return std::string(without_trailing_slashes(*out));
}

std::vector<std::string> web_bases(std::string_view address) {
  std::vector<std::string> out;
  // Keeps the first of equal bases, so the order of the calls is the order of preference.
  const auto add = [&](std::string base) {
    if (std::find(out.begin(), out.end(), base) == out.end()) out.push_back(std::move(base));
  };
  if (auto base = http_base(address)) {
    add(std::move(*base));
    return out;
  }
  std::string_view text = without_trailing_slashes(ruvo_cfg::trim(address));
  if (text.ends_with("/ws")) text.remove_suffix(3);
  if (text.empty() || holds_white_space(text)) return out;

  // A last colon marks a port when it is the only one or follows "]"; "fe80::1" therefore has no
  // port and is put in brackets further down.
  const std::size_t colon = text.rfind(':');
  const bool marks_port = colon != std::string_view::npos && colon != 0 &&
                          (text.find(':') == colon || text[colon - 1] == ']');
  const auto port = marks_port ? port_number(text.substr(colon + 1)) : std::nullopt;
  if (port) {
    const std::string_view host = text.substr(0, colon);
    add(fmt::format("http://{}:{}", host, *port));
    // The status port is tried ten above the given one; 65525 is the last port for which that
    // still fits in 16 bits.
    if (*port <= 65525) add(fmt::format("http://{}:{}", host, *port + 10));
    add(fmt::format("https://{}", host));
    add(fmt::format("http://{}:{}", host, join_target::kDefaultStatusPort));
    return out;
  }
  std::string host(text);
  if (!marks_port && host.find(':') != std::string::npos && !host.starts_with('[')) host = "[" + host + "]";
  add(fmt::format("http://{}:{}", host, join_target::kDefaultStatusPort));
  add(fmt::format("https://{}", host));
  add(fmt::format("http://{}", host));
  return out;
}

}  // namespace ruvo_net::ws::urls
