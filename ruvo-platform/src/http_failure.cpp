// Failure kinds and their texts, and the address checks of the HTTP client.
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "http_detail.hpp"
#include "ruvo_cfg/endpoints.hpp"

namespace ruvo_platform::http {

namespace detail {

// Every thread may call this; call_once makes latecomers wait until the first call has finished,
// so none goes on with libcurl half set up.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Maps one libcurl result to a kind by a fixed table. No case yields Kind::status or
// Kind::stopped, so a failure of those kinds is not built here.
Failure classify(int code, std::string_view message, bool exchanged) {
  const auto rc = static_cast<CURLcode>(code);
  Failure f;
  f.kind_name = curl_easy_strerror(rc);
  // Without a message of its own the failure carries libcurl's general text for the code, so
  // message and kind_name are then equal.
  f.message = message.empty() ? f.kind_name : std::string(message);
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      f.kind = Failure::Kind::name_lookup;
      break;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      f.kind = Failure::Kind::no_connection;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      // The same code splits in two: a time-out with exchanged false becomes no_connection, with
      // exchanged true timed_out.
      f.kind = exchanged ? Failure::Kind::timed_out : Failure::Kind::no_connection;
      break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_QUIC_CONNECT_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
      f.kind = Failure::Kind::broken;
      break;
    case CURLE_FILESIZE_EXCEEDED:
      f.kind = Failure::Kind::too_large;
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      f.kind = Failure::Kind::too_many_redirects;
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      f.kind = Failure::Kind::refused;
      break;
    default:
      f.kind = Failure::Kind::other;
      break;
  }
  return f;
}

// Yields both parts or nothing: a failure at any step gives nullopt, never a half-filled Address.
std::optional<Address> parse_address(std::string_view url, bool any_scheme) {
  global_init();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u) return std::nullopt;
  const std::string text(url);
  if (text.find('\0') != std::string::npos) return std::nullopt;
  const unsigned flags = any_scheme ? CURLU_NON_SUPPORT_SCHEME : 0;
  // No flag asks libcurl to guess or default a scheme, so a bare "host:3128" fails here; callers
  // must put the scheme in front themselves.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return std::nullopt;
  Address out;
  for (auto [part, into] : {std::pair{CURLUPART_SCHEME, &out.scheme}, std::pair{CURLUPART_HOST, &out.host}}) {
    char* value = nullptr;
    if (curl_url_get(u.get(), part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    *into = value;
    // libcurl allocates each part it hands out, so it has to go back through curl_free once
    // copied.
    curl_free(value);
  }
  // Only ASCII letters change, whatever the locale. secure_address and check_proxy compare schemes
  // exactly and rely on this: "HTTPS" arrives there as "https".
  std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (out.host.empty()) return std::nullopt;
  return out;
}

}  // namespace detail

std::string_view kind_name(Failure::Kind kind) {
  switch (kind) {
    case Failure::Kind::status: return "error status";
    case Failure::Kind::name_lookup: return "name lookup failed";
    case Failure::Kind::no_connection: return "no connection";
    case Failure::Kind::broken: return "connection broke off";
    case Failure::Kind::timed_out: return "timed out";
    case Failure::Kind::too_large: return "answer too large";
    case Failure::Kind::too_many_redirects: return "too many redirects";
    case Failure::Kind::refused: return "address refused";
    case Failure::Kind::stopped: return "stopped";
    case Failure::Kind::other: return "failed";
  }
  // Reached only by a value outside the enumerators; with no default label above, a compiler can
  // warn when a new kind lacks a text.
  return "failed";
}

// A status failure shows just its number, as in "HTTP 404", and ignores the message. Other kinds
// give their text with the message in brackets, if there is one.
std::string Failure::text() const {
  if (kind == Kind::status) return fmt::format("HTTP {}", status);
  // The http:: is needed because the member kind_name hides the function of that name in here.
  if (message.empty()) return std::string(http::kind_name(kind));
  return fmt::format("{} ({})", http::kind_name(kind), message);
}

std::optional<std::string> Head::header(std::string_view name) const {
  const auto same = [](std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal gets no end for b and would read past a shorter
    // one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
             return lower(x) == lower(y);
           });
  };
  for (const auto& [key, value] : headers) {
    // The first match in stored order wins when a header is repeated; later values are not joined
    // to it.
    if (same(key, name)) return value;
  }
  return std::nullopt;
}

// Accepts https to any host, but plain http only to a loopback host. An address that cannot be
// parsed counts as not secure.
bool secure_address(std::string_view url) {
  const auto address = detail::parse_address(url, /*any_scheme=*/false);
  if (!address) return false;
  if (address->scheme == "https") return true;
  return address->scheme == "http" && ruvo_cfg::endpoints::loopback_host(address->host);
}

ruvo_cfg::Result<void> check_proxy(std::string_view address) {
  // Schemes libcurl does not fetch, such as socks5, must get through the parser here, so that the
  // list below decides and the caller gets Unsupported rather than InvalidInput.
  const auto parsed = detail::parse_address(address, /*any_scheme=*/true);
  if (!parsed) return ruvo_cfg::fail("not an address the client can read", ruvo_cfg::ErrorKind::InvalidInput);
  static constexpr std::array<std::string_view, 6> kSchemes{"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (std::find(kSchemes.begin(), kSchemes.end(), parsed->scheme) == kSchemes.end()) {
    return ruvo_cfg::fail(fmt::format("the client speaks no {} to proxies", parsed->scheme),
                          ruvo_cfg::ErrorKind::Unsupported);
  }
  return {};
}

}  // namespace ruvo_platform::http
