/*
 * Asks a host for its status and, if wanted, its icon. The target is resolved into one or more
 * base addresses, which are tried in order until one gives an answer that reads as a server's. An
 * icon that cannot be had leaves its field empty and does not fail the query.
 */
#include "ruvo_net/ws.hpp"

#include <limits>

#include <fmt/format.h>

#include "ruvo_net/official.hpp"
#include "ruvo_net/ws_urls.hpp"
#include "ruvo_platform/proxy.hpp"
#include "web_text.hpp"

namespace ruvo_net::ws {

namespace {

namespace http = ruvo_platform::http;

constexpr std::string_view kNotAServer = "the answer is not an Kelvara server's";

bool png(std::string_view bytes) { return bytes.size() >= 4 && bytes.starts_with("\x89PNG"); }

// The first 512 KiB of the icon, when it is a PNG; any failure: none.
std::string icon_of(const http::Client& client, const std::string& base) {
  std::string bytes;
  const auto head = client.stream({.url = base + "/icon.png"}, [&](std::string_view chunk) {
    // The chunk is cut to the room left, so bytes never exceeds kIconLimit and the subtraction
    // cannot wrap.
    bytes.append(chunk.substr(0, kIconLimit - bytes.size()));
    return bytes.size() < kIconLimit;
  });
  // Returning false above makes the client report a stopped stream; with the buffer full that is
  // the expected end, not a failure.
  const bool full = !head && head.error().kind == http::Failure::Kind::stopped && bytes.size() == kIconLimit;
  if (!head && !full) return {};
  return png(bytes) ? bytes : std::string();
}

}  // namespace

// The limit is given to each client, so several silent addresses can take longer together.
ruvo_cfg::Result<ServerInfo> query(std::string_view target, bool icon, std::chrono::milliseconds limit) {
  const auto resolved = official::resolve_target(target);
  if (!resolved) return ruvo_cfg::fail(resolved.error());
  const std::vector<std::string> bases = urls::web_bases(*resolved);
  if (bases.empty()) return ruvo_cfg::fail("no address given", ruvo_cfg::ErrorKind::InvalidInput);

  const http::Client client = ruvo_net::detail::web_client(
      ruvo_platform::proxy::for_caller(ruvo_platform::proxy::Caller::host_status), limit, kStatusLimit);
  std::optional<std::string> kept;
  for (const std::string& base : bases) {
    const std::string url = base + "/status";
    auto body = ruvo_net::detail::get_text(client, url);
    if (!body) {
      // The first fetch failure is kept, and later ones do not replace it.
      if (!kept) kept = fmt::format("{}: {}", url, body.error().text);
      continue;
    }
    auto info = ServerInfo::from_json(*body);
    if (!info) {
      // Replaces a fetch failure: that something answered, but not as a server, tells the player
      // more.
      kept = std::string(kNotAServer);
      continue;
    }
    info->reached_at = base;
    if (icon && info->icon_offered) {
      // The icon's reader stops itself at its bound, whatever the body announces.
      const http::Client icon_client = ruvo_net::detail::web_client(
          ruvo_platform::proxy::for_caller(ruvo_platform::proxy::Caller::host_status), limit,
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
      info->icon = icon_of(icon_client, base);
    }
    return std::move(*info);
  }
  return ruvo_cfg::fail(kept.value_or(std::string(kNotAServer)));
}

ruvo_cfg::Result<ServerInfo> query(std::string_view target, bool icon) { return query(target, icon, kRequestLimit); }

}  // namespace ruvo_net::ws
