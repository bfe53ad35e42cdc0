// Engine instances: every engine this launcher (or an earlier launcher process)
// started, one record file each in the data folder's "instances" folder, so
// that games can be listed, stopped and their logs read after the launcher
// restarted. A process is taken for the game only while its start time still
// matches the record, so a reused process id is never mistaken for it.
//
// Each slot has one log ("game.log", "game-2.log", ...) that the next start in
// that slot reuses. An ended game still on record keeps its own lines: before
// the slot's log is reused, it is moved to "instances/<id>.log" and the
// record's `log` follows it, so `log_tail` and the crash analysis read that
// game's lines. The moved log goes when its record goes (half an hour after
// the end). Whoever analyses an ended game (the watcher) calls
// `mark_analysed`, so that no game is reported twice, also across launcher
// processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/drives/duty.hpp"

namespace ruvo_launcher_lib::instances {

// One started engine process; the JSON keys are the field names, in this order.
struct Instance {
  std::string id;
  std::uint32_t pid = 0;
  std::optional<std::uint64_t> process_started;  // clock ticks after boot, from /proc
  std::uint32_t slot = 1;
  std::string log;
  std::uint64_t started = 0;
  std::string map;
  std::string bus;
  std::optional<std::int32_t> entry;
  std::optional<std::string> line;
  std::optional<std::string> tour;
  std::string profile;
  std::string lan;
  std::vector<std::string> args;
  bool running = false;
  std::optional<std::uint64_t> ended;
  std::optional<std::int32_t> exit_code;
  std::optional<std::uint64_t> stopping;
  bool killed = false;
  std::optional<nlohmann::ordered_json> lan_status;
  std::string last_line;
  std::optional<std::uint64_t> analysed;  // Unix seconds when its end was analysed
};

// The record as the file and the command API carry it (every key, absent
// optionals as null).
nlohmann::ordered_json instance_json(const Instance& instance);

// A record read back: none when a required key is missing or a value has the
// wrong kind. Unknown keys are ignored.
std::optional<Instance> instance_from_json(const nlohmann::ordered_json& value);

struct Started {
  std::filesystem::path log;
  std::string command;     // for display: arguments with blanks stand in double quotes
  std::size_t others = 0;  // instances that were running when the start began
  std::uint32_t pid = 0;
};

// Starts the engine in the lowest free slot with its output in that slot's log
// and RUVO_INSTANCE (and RUVO_SCREEN_AT once set) in its environment, and records it.
ruvo_cfg::Result<Started> start(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const duty::Duty& duty, const std::string& profile);

// Every recorded instance, refreshed: running ones first, then newest first.
// Records that ended more than half an hour ago are removed.
std::vector<Instance> list();

// Asks the game with this process id to end (SIGTERM), kills it when it has
// not ended after the wait. True when it ended by itself, false when killed.
ruvo_cfg::Result<bool> stop(std::uint32_t pid);

// The last `lines` lines (1 when 0, at most 2000) of the log of the listed
// game with this process id.
ruvo_cfg::Result<std::vector<std::string>> log_tail(std::uint32_t pid, std::size_t lines);

// The LAN status of every running instance that hosts a session.
std::vector<nlohmann::ordered_json> local_hosts();

// Where the launcher's window is, so that the engine opens on the same screen.
void set_screen_at(std::optional<std::pair<std::int32_t, std::int32_t>> at);

// Notes that the end of the game with this instance id has been analysed.
ruvo_cfg::Result<void> mark_analysed(std::string_view id);

// The folders of the records and of the engines' LAN status files.
std::filesystem::path dir();
std::filesystem::path lan_dir();

// The start time (clock ticks after boot) of a running process; none when it
// is gone, a zombie, or its /proc entry cannot be read.
std::optional<std::uint64_t> process_start(std::uint32_t pid);
// The same, from the text of a /proc/<pid>/stat file.
std::optional<std::uint64_t> start_time_of_stat(std::string_view stat);

// The last `n` lines within the last `max_bytes` bytes of a file; a line cut by
// that limit is left out. Empty when the file cannot be read.
std::vector<std::string> last_lines(const std::filesystem::path& path, std::size_t n, std::size_t max_bytes);

// Tests only: the wait of `stop` before it kills (none: 8 seconds), the clock
// of the records (none: the system clock), and a reset that also kills and
// reaps every child still running.
void set_stop_wait_for_tests(std::optional<std::chrono::milliseconds> wait);
void set_clock_for_tests(std::function<std::uint64_t()> clock);
void reset_for_tests();

}  // namespace ruvo_launcher_lib::instances
