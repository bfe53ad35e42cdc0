// The status of a host: every host runs a small HTTP service beside the game
// that answers "/status" with one JSON object and "/icon.png" with its icon.
// `query` asks it by address; the answer is read tolerantly into `ServerInfo`.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_net::ws {

// One bus a server offers, with the paints allowed on it.
struct FleetPaints {
  std::string bus;
  std::vector<std::string> paints;
  std::string content;

  bool operator==(const FleetPaints&) const = default;
};

struct ServerInfo {
  std::string name;
  std::string motd;
  std::string map;
  std::uint64_t players = 0;
  std::uint64_t max_players = 0;
  std::string version;
  bool icon_offered = false;
  std::string icon;  // the icon's bytes (PNG), empty when there is none
  std::string date;  // kept only when it is a date
  std::string time;
  std::string weather;
  bool password = false;
  std::vector<std::string> vehicles;
  std::uint32_t fleet_version = 0;  // 0 or 1
  std::vector<FleetPaints> fleet;
  std::string reached_at;  // the base address that answered

  // The record of a status answer (without icon and `reached_at`), or nothing
  // when the answer has no "name".
  static std::optional<ServerInfo> from_json(std::string_view text);

  bool operator==(const ServerInfo&) const = default;
};

// Status answers and icons are read to at most these many bytes.
inline constexpr std::uint64_t kStatusLimit = 1ULL << 20;
inline constexpr std::size_t kIconLimit = 512 * 1024;

// Asks the host at an address, host name or web address (the official
// server's alias too) for its status at each of its web bases in turn; with
// `icon`, also for its icon when it offers one.
ruvo_cfg::Result<ServerInfo> query(std::string_view target, bool icon);

// Each request of a query ends after this long at the latest.
inline constexpr std::chrono::milliseconds kRequestLimit{6000};
// The same with another limit per request (the session query's tests stretch it).
ruvo_cfg::Result<ServerInfo> query(std::string_view target, bool icon, std::chrono::milliseconds request_limit);

// The raw text of a key's value: its first occurrence anywhere in the text,
// quoted, directly followed by a colon. A string value comes with its quotes
// and escapes as written; another runs up to the next "," or "}".
std::optional<std::string_view> json_value(std::string_view text, std::string_view key);

// The trimmed text when it is a date YYYY-M-D (month 1 to 12, day 1 to 31),
// otherwise an empty text.
std::string clean_date(std::string_view text);

}  // namespace ruvo_net::ws
