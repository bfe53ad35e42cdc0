/*
 * Fetches the server list over HTTP and turns its JSON into entries fit to show. The list is
 * downloaded with a byte limit and parsed, then each element's address and id are checked before
 * an icon is requested or a text is moderated. Icons come through a callback, so turning an answer
 * into entries needs no network of its own. A failure of the list itself ends in a sentence for
 * the player, while an unusable element or a failed icon costs only that element or icon.
 */
#include "ruvo_serverlist/client.hpp"

#include <limits>

#include <fmt/format.h>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_platform/http.hpp"

namespace ruvo_serverlist::client {

namespace {

namespace http = ruvo_platform::http;
using nlohmann::json;

constexpr std::chrono::milliseconds kRequestLimit{8000};

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The id becomes part of the icon's path in fetch. Letters, digits and hyphens need no escaping
// there, and without a slash or dot the id stays one plain path segment.
bool id_ok(std::string_view id) {
  if (id.empty() || id.size() > 40) return false;
  for (char c : id) {
    if (!ascii_alnum(c) && c != '-') return false;
  }
  return true;
}

std::string without_trailing_slashes(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

// Never a proxy: neither the launcher's settings nor the environment's.
http::Client list_client() {
  http::Settings settings;
  settings.user_agent = "Kelvara";
  settings.overall_timeout = kRequestLimit;
  settings.connect_timeout = kRequestLimit;
  settings.read_timeout = std::chrono::milliseconds(0);
  settings.max_redirects = 5;
  // The callers bound what they keep themselves.
  settings.body_limit = std::numeric_limits<std::uint64_t>::max();
  return http::Client(http::Proxy::direct(), settings);
}

// `over` and `failure` exclude each other: get records no failure once the limit was passed.
struct Body {
  std::string bytes;
  bool answered = false;  // a head came, so a later failure is one of reading the body
  bool over = false;      // more than the limit arrived
  std::optional<http::Failure> failure;
};

// GETs the address, keeping at most `keep` bytes of the body and stopping
// there. A stop at the limit is no failure.
Body get(const http::Client& client, const std::string& url, std::size_t keep) {
  Body body;
  auto head = client.stream(
      {.url = url},
      [&](std::string_view chunk) {
        // Cannot wrap, as no more than `keep` bytes are ever held. With 1048570 of 1048576 bytes
        // held, a chunk of 10 finds room for 6: those are kept and the download stops. A body of
        // exactly `keep` bytes is not over.
        const std::size_t room = keep - body.bytes.size();
        body.bytes.append(chunk.substr(0, room));
        if (chunk.size() > room) {
          body.over = true;
          return false;
        }
        return true;
      },
      [&](const http::Head&) {
        body.answered = true;
        return true;
      });
  if (!head && !body.over) body.failure = std::move(head.error());
  return body;
}

}  // namespace

bool address_ok(std::string_view address) {
  std::string_view rest;
  if (address.starts_with("https://")) {
    rest = address.substr(8);
  } else if (address.starts_with("http://")) {
    rest = address.substr(7);
    // The port is what follows the last colon and must be digits to the very end: "host:8080"
    // passes, "host:8080/" does not.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view port = rest.substr(colon + 1);
    if (port.empty()) return false;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
    }
  } else {
    return false;
  }
  // This still includes the port, so the limit of 80 covers both, and the last loop has to let
  // colons through, as well as the brackets of an IPv6 address.
  const std::string_view host = rest.substr(0, rest.find('/'));
  if (host.empty() || host.size() > 80 || host.find('@') != std::string_view::npos) return false;
  if (address.size() > 200) return false;
  for (char c : address) {
    // Bytes of non-ASCII characters fail one of the two comparisons whether char is signed or not.
    if (c < '!' || c > '~') return false;
  }
  for (char c : host) {
    if (!ascii_alnum(c) && c != '-' && c != '.' && c != ':' && c != '[' && c != ']') return false;
  }
  return true;
}

// For an address or id the empty result also means refusal, since address_ok and id_ok both turn
// down an empty string.
std::string text(const json& server, std::string_view key) {
  if (!server.is_object()) return {};
  const auto found = server.find(std::string(key));
  if (found == server.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

std::uint32_t count(const json& server, std::string_view key) {
  if (!server.is_object()) return 0;
  const auto found = server.find(std::string(key));
  if (found == server.end()) return 0;
  if (found->is_number_unsigned()) {
    // Capped before narrowing to 32 bits: cast first, 4294967297 would become 1.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(found->get<std::uint64_t>(), kMaxCount));
  }
  // Unsigned values were handled above, so this one is signed. A number with a fraction part, even
  // 3.0, is no integer here and counts as 0.
  if (found->is_number_integer()) {
    const auto n = found->get<std::int64_t>();
    return n < 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(n, kMaxCount));
  }
  return 0;
}

std::vector<Entry> entries_of(const json& answer, const moderation::Moderator& moderator, const IconFetcher& icons) {
  std::vector<Entry> entries;
  if (!answer.is_object()) return entries;
  const auto servers = answer.find("servers");
  if (servers == answer.end() || !servers->is_array()) return entries;
  std::size_t looked = 0;
  for (const json& server : *servers) {
    // Counts the elements looked at, not those kept: if the first 200 are unusable, the result is
    // empty even when good ones follow.
    if (looked++ == kListedServers) break;
    std::string address = text(server, "address");
    std::string id = text(server, "id");
    if (!address_ok(address) || !id_ok(id)) continue;
    std::optional<std::string> icon;
    const auto has_icon = server.find("has_icon");
    // The type is tested before get<bool>, which throws on anything but a boolean. An empty
    // callback means no icons are asked for.
    if (has_icon != server.end() && has_icon->is_boolean() && has_icon->get<bool>() && icons) {
      icon = icons(id);
      if (icon && icon->size() > moderation::kIconBytes) icon.reset();
    }
    // Has to come before `icon` is moved into the entry below, because the moderator reads its
    // bytes here.
    moderation::Listing listing = moderation::show_listing(moderator, text(server, "name"), text(server, "motd"), icon);
    Entry entry;
    entry.id = std::move(id);
    entry.address = std::move(address);
    entry.name = std::move(listing.name);
    entry.motd = std::move(listing.motd);
    entry.map = moderation::clean(text(server, "map"), 120);
    entry.players = count(server, "players");
    entry.max_players = count(server, "max_players");
    entry.version = moderation::clean(text(server, "version"), 40);
    if (listing.icon_ok) entry.icon = std::move(icon);
    entry.covered = listing.covered;
    entries.push_back(std::move(entry));
  }
  return entries;
}

tl::expected<std::vector<Entry>, std::string> fetch(std::string_view base, const moderation::Moderator& moderator) {
  const http::Client client = list_client();
  const std::string root = without_trailing_slashes(base);

  const Body body = get(client, root + "/v1/servers", kListBytes);
  if (body.failure) {
    const http::Failure& failure = *body.failure;
    // A failure once the answer had begun is one of reading its body.
    if (body.answered && failure.kind != http::Failure::Kind::status) return tl::unexpected(failure.text());
    return tl::unexpected(fmt::format("the server list could not be reached ({})", failure.text()));
  }
  if (body.over) return tl::unexpected(std::string("the server list answered with too much"));
  const std::optional<json> answer = ruvo_cfg::json_read::parse(body.bytes);
  if (!answer) return tl::unexpected(std::string("the server list answered with something else"));

  int asked = 0;
  const IconFetcher icons = [&](std::string_view id) -> std::optional<std::string> {
    // Failed requests count too. From the 61st on nothing is sent, and the server is still listed,
    // only without an icon.
    if (++asked > kIconRequests) return std::nullopt;
    // One byte more than allowed is kept, so an icon that is too large arrives with 262145 bytes
    // and no failure, and entries_of drops it by its size.
    Body icon = get(client, fmt::format("{}/v1/servers/{}/icon.png", root, id), moderation::kIconBytes + 1);
    if (icon.failure) return std::nullopt;
    return std::move(icon.bytes);
  };
  return entries_of(*answer, moderator, icons);
}

}  // namespace ruvo_serverlist::client
