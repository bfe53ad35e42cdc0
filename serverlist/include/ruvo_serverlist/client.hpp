// The public server list: one download of the endpoint's "/v1/servers", read
// so that nothing a stranger puts there reaches the page unchecked: addresses
// and ids checked, texts cleaned and moderated, at most 200 servers, at most
// 60 icons, each at most 256 KiB and shown only when the moderator finds it
// fine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "ruvo_serverlist/moderation.hpp"

namespace ruvo_serverlist::client {

// One listed server as the command API hands it on.
struct Entry {
  std::string id;
  std::string address;
  std::string name;  // cleaned, or "[hidden]"
  std::string motd;  // cleaned, or "[hidden]"
  std::string map;   // cleaned, not moderated
  std::uint32_t players = 0;
  std::uint32_t max_players = 0;
  std::string version;              // cleaned, not moderated
  std::optional<std::string> icon;  // the PNG file, only when the moderator found it fine
  bool covered = false;             // the name or the message was hidden

  bool operator==(const Entry&) const = default;
};

// Asked with a server's id; gives the icon's bytes (at most one byte past the
// icon limit, so a larger one shows as too large) or none.
using IconFetcher = std::function<std::optional<std::string>(std::string_view id)>;

inline constexpr std::size_t kListBytes = 1048576;
inline constexpr std::size_t kListedServers = 200;
inline constexpr int kIconRequests = 60;
inline constexpr std::uint32_t kMaxCount = 10000;

// Downloads the list from `base` (trailing slashes dropped) + "/v1/servers",
// directly (never through a proxy), 8 seconds a request. The error is a
// sentence for the player.
tl::expected<std::vector<Entry>, std::string> fetch(std::string_view base, const moderation::Moderator& moderator);

// The entries of an answer; never fails: a server that is not usable is left out.
std::vector<Entry> entries_of(const nlohmann::json& answer, const moderation::Moderator& moderator,
                              const IconFetcher& icons);

// An https address, or an http one ending in an explicit port, with a plain
// host, of printable ASCII and at most 200 bytes.
bool address_ok(std::string_view address);

// The key's string; empty when the element is no object, lacks the key or
// holds something else there.
std::string text(const nlohmann::json& server, std::string_view key);

// The key's value when it is a non-negative integer, capped at 10000; else 0.
std::uint32_t count(const nlohmann::json& server, std::string_view key);

}  // namespace ruvo_serverlist::client
