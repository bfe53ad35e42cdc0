// Driver profiles: the people the player drives as. A driver's lasting record
// is the game's driver file "Drivers/{name}.rdr" (in the content folder, else
// the game folder); the engine also leaves one drive-history record (a
// `Session`) per finished drive in the data folder's "sessions". The launcher
// reads both afresh for every question, never writes either after a drive,
// makes a new driver's file and deletes a driver with their drive history.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

// One finished drive, as the engine records it.
struct Session {
  std::uint64_t time = 0;  // Unix seconds
  std::string driver;
  std::string map;
  std::string bus;
  std::optional<std::string> line;  // none: a free drive
  std::optional<std::string> tour;
  double seconds = 0;
  double metres = 0;
  std::int32_t stops = 0;
  std::int32_t early = 0;
  std::int32_t late = 0;
  std::int32_t tickets = 0;
  double cash = 0;
  std::int32_t crashes = 0;
  std::int32_t hurt = 0;
  std::int32_t jolts = 0;
  double driving = 0;  // the drive's ratings, percentages
  double comfort = 0;
  double ticketing = 0;

  friend bool operator==(const Session&, const Session&) = default;
};

// One driver's summary.
struct Profile {
  std::string name;  // trimmed
  std::string file;  // "Drivers/{name}.rdr"
  double hours = 0;
  double km = 0;
  std::int64_t xp = 0;
  std::int64_t level = 1;
  std::int64_t next_level_xp = 250;
  std::int32_t stops = 0;
  std::int32_t early = 0;
  std::int32_t late = 0;
  double tickets = 0;
  double cash = 0;
  std::int32_t crashes = 0;
  std::int32_t hurt = 0;
  double rating_driving = 0;
  double rating_comfort = 0;
  double rating_tickets = 0;
  std::vector<Session> sessions;  // the newest 40, newest first
  bool exists = false;            // whether the driver file could be read
};

// A record's text read strictly: one JSON object with every required key once
// and of its type (a repeated key, a fraction in an integer, a negative `time`
// make it unreadable); unknown keys are passed over. None when unreadable.
std::optional<Session> parse_session(std::string_view text);

// The records as answers carry them (`nlohmann::json(record)`); absent `line`
// and `tour` as null.
void to_json(nlohmann::json& out, const Session& session);
void to_json(nlohmann::json& out, const Profile& profile);

// data folder/"sessions".
std::filesystem::path sessions_dir();

// Every readable record of "sessions", newest first (equal times in the
// folder's order). What cannot be read is skipped without a word.
std::vector<Session> sessions();

// The experience one drive earns; never below 0.
std::int64_t xp_of(const Session& session);

// The level of an amount of experience, from 1, and where the next one begins.
struct Level {
  std::int64_t level = 1;
  std::int64_t next_level_xp = 250;
};
Level level_of(std::int64_t xp);

// content folder/"Drivers"/"{name}.rdr"; the game folder in its place when
// there is no content folder.
std::filesystem::path driver_write_path(const std::filesystem::path& game_folder, std::string_view name);
// driver_write_path when a regular file is there, else game folder/"Drivers"/"{name}.rdr".
std::filesystem::path driver_read_path(const std::filesystem::path& game_folder, std::string_view name);

// The driver's summary: figures from the driver file when it can be read,
// else from the drive history; experience and hours always from the history.
ruvo_cfg::Result<Profile> get_profile(std::string_view name);

// Every known driver: the names of the driver files of both folders and the
// drivers of the history, in byte order, each exact name once.
ruvo_cfg::Result<std::vector<std::string>> list_profiles();

// Makes sure the driver has a file (an existing one is left untouched), selects
// the driver in launcher.json and answers the profile.
ruvo_cfg::Result<Profile> create_profile(std::string_view name, std::string_view sex);

// Removes the driver's file from the content folder and every record of the
// driver; a driver whose file is the original installation's is refused.
ruvo_cfg::Result<void> delete_profile(std::string_view name);

}  // namespace ruvo_launcher_lib
