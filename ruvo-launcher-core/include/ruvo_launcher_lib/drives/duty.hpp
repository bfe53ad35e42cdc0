// The duty: everything the player chose for one drive, as the page sends it.
// The launcher only reads duties; it never writes one back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::duty {

// Texts are kept exactly as received; trimming and meaning belong to the engine
// command line. Optional booleans keep three states because "not said" means
// yes for some fields and no for others.
struct Duty {
  std::string map;
  std::string bus;
  std::optional<std::string> paint;
  std::optional<std::string> plate;
  std::optional<std::string> number;
  std::optional<std::map<std::string, std::string>> setvars;  // ordered by name bytes
  std::optional<std::string> hof;
  std::optional<std::int32_t> entry;  // negative: choose automatically
  std::optional<std::string> line;
  std::optional<std::string> tour;
  std::optional<std::string> trip;
  bool whole_tour = false;
  std::string time;
  std::optional<std::string> date;
  std::optional<std::string> weather;
  std::optional<std::uint32_t> traffic;
  std::optional<bool> passengers;
  std::optional<bool> schedule;
  std::optional<bool> autostart;
  std::optional<bool> comfortable_cabin_on_start;
  std::optional<bool> on_foot;
  std::optional<std::string> profile;
  std::optional<std::string> lan;
  std::optional<std::string> lan_name;
  std::optional<std::string> lan_ws_fallback;
  bool allow_server_fleet = false;
  std::optional<std::string> session_buses;
  std::optional<std::string> season;
  std::optional<std::uint64_t> tutorial;
  std::optional<std::string> situation;
  std::optional<std::string> depot;
};

// Reads a duty from a JSON object (keys = field names, unknown keys skipped) or
// from a JSON array of the values in field order. The first error ends the
// reading: a value of the wrong kind or out of range, "missing field `{}`", or
// "invalid length {}, expected {}" for an array.
ruvo_cfg::Result<Duty> read_duty(const nlohmann::json& value);

}  // namespace ruvo_launcher_lib::duty
