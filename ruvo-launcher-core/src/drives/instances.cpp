// Starting, listing and reading engine instances.
#include "ruvo_launcher_lib/drives/instances.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include <fmt/format.h>

#include "drives/instances_detail.hpp"
#include "base/path_text.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/process.hpp"
#include "ruvo_launcher_lib/base/spawn.hpp"

extern char** environ;

namespace ruvo_launcher_lib::instances {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using ruvo_cfg::fail;
using ruvo_cfg::Result;
using ruvo_launcher_lib::detail::path_text;

namespace {

constexpr std::uint64_t kKeepEnded = 1800;  // seconds an ended game stays listed
// Byte limit given to last_lines for the one line a listing shows per game; log_tail passes the
// larger kTailBytes.
constexpr std::size_t kLastLineBytes = 4096;
constexpr std::size_t kTailBytes = 262144;
constexpr std::size_t kMaxTailLines = 2000;

// Keeps ids apart when one launcher process starts two games within the same second.
std::atomic<std::uint64_t> next_counter{0};
// Guards screen_at, which set_screen_at writes and environment copies for a new game.
std::mutex screen_lock;
std::optional<std::pair<std::int32_t, std::int32_t>> screen_at;

// Text for people to read: start hands the argument vector itself to the spawn. An argument with a
// blank is put in double quotes, so {"--map", "Old Town"} reads as --map "Old Town".
std::string command_text(const fs::path& program, const std::vector<std::string>& args) {
  std::string text = path_text(program) + " ";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    text += args[i].find(' ') == std::string::npos ? args[i] : "\"" + args[i] + "\"";
  }
  return text;
}

// The ended game that last wrote the slot's log keeps its lines: the log moves
// beside its record before the new game truncates the slot's log.
Result<void> keep_ended_log(const fs::path& slot_log) {
  const std::string slot_text = path_text(slot_log);
  std::optional<detail::Stored> owner;
  for (detail::Stored& s : detail::read_all()) {
    // Other slots' logs, logs already moved aside and games still alive are passed over. Several
    // ended records can name this slot's log; the latest start owns it, and on equal times the one
    // read later.
    if (s.record.log != slot_text || detail::is_that_game(s.record)) continue;
    if (!owner || s.record.started >= owner->record.started) owner = std::move(s);
  }
  if (!owner) return {};
  const fs::path kept = detail::kept_log_of(owner->file);
  // A log that no longer exists is no error: there is nothing to keep. Any other failure stops the
  // start while the old lines are still intact.
  if (::rename(slot_log.c_str(), kept.c_str()) != 0 && errno != ENOENT) {
    return fail(ruvo_cfg::os_error(errno).context(fmt::format("keeping {} of an ended game", slot_text)));
  }
  // The record must follow the moved file, or the next listing would show the new game's lines
  // under the ended one.
  owner->record.log = path_text(kept);
  detail::write(*owner);
  return {};
}

// The launcher's own environment with this game's values put in. An inherited RUVO_INSTANCE is
// always dropped so that the name occurs once; an inherited RUVO_SCREEN_AT is dropped only when a
// position is set here, and otherwise passes through.
std::vector<std::string> environment(const std::string& id) {
  std::optional<std::pair<std::int32_t, std::int32_t>> at;
  {
    std::lock_guard<std::mutex> guard(screen_lock);
    at = screen_at;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("RUVO_INSTANCE=") || (at && entry.starts_with("RUVO_SCREEN_AT="))) continue;
    env.emplace_back(entry);
  }
  env.push_back("RUVO_INSTANCE=" + id);
  if (at) env.push_back(fmt::format("RUVO_SCREEN_AT={},{}", at->first, at->second));
  return env;
}

// Spawns with the output in `out_fd` and `err_fd`.
int spawn(pid_t& pid, const fs::path& program, std::vector<std::string> argv, std::vector<std::string> env,
          int out_fd, int err_fd) {
  // The duplicates on 1 and 2 lose the close-on-exec flag, so the engine keeps those two while the
  // launcher's own descriptors close in it. The result is 0 or a system error number, not errno.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  const int rc = spawn_program(pid, program, std::move(argv), std::move(env), &actions);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// Translates a status in place. "warnings" and "rejected" may each be one string or an array of
// strings; a player's "where" object with "key" and "d" is replaced by a single finished text.
// Values of another shape stay as they are.
void translate_lan(ordered_json& status) {
  if (!status.is_object()) return;
  for (auto& [key, value] : status.items()) {
    if (key != "warnings" && key != "rejected") continue;
    if (value.is_string()) value = tr_said(value.get<std::string>());
    if (value.is_array()) {
      for (auto& text : value) {
        if (text.is_string()) text = tr_said(text.get<std::string>());
      }
    }
  }
  const auto players = status.find("players");
  if (players == status.end() || !players->is_array()) return;
  for (auto& player : *players) {
    if (!player.is_object()) continue;
    const auto where = player.find("where");
    if (where == player.end() || !where->is_object()) continue;
    // A missing or non-text member counts as empty, since the engine's file is not bound to hold
    // both.
    const auto text_of = [&](const char* name) {
      const auto it = where->find(name);
      return it != where->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    *where = fill(tr(text_of("key")), {{"d", text_of("d")}});
  }
}

// LAN status files whose engine is gone; files that say nothing of a process
// stay. A "pid" of 0 or past the largest process id names no process, so its
// file goes too.
void sweep_lan() {
  std::error_code ec;
  // The error code ends the loop quietly when the folder is missing or a step through it fails.
  for (fs::directory_iterator it(lan_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    const auto text = read_if_present(it->path());
    if (!text || !*text) continue;
    const auto value = ruvo_cfg::json_read::parse(**text);
    if (!value || !value->is_object()) continue;
    const auto pid = value->find("pid");
    // The parser reads every non-negative integer as unsigned.
    if (pid == value->end() || !pid->is_number_unsigned()) continue;
    const std::uint64_t number = pid->get<std::uint64_t>();
    // The range test comes first because the cast needs it: 2147483648 is one past INT32_MAX, so
    // that file goes without a process being asked about.
    if (number > static_cast<std::uint64_t>(INT32_MAX) || !install::pid_alive(static_cast<std::int32_t>(number))) {
      std::error_code gone;
      fs::remove(it->path(), gone);
    }
  }
}

// For an ended game the file is deleted and the status from its record stays in `game`. For a
// living one the old status is cleared first, so a missing file leaves none rather than a stale
// one.
void refresh_lan(Instance& game, bool alive) {
  const auto file = detail::lan_file(game.id);
  if (!file) return;
  if (!alive) {
    std::error_code ec;
    fs::remove(*file, ec);
    return;
  }
  game.lan_status.reset();
  if (auto text = read_if_present(*file); text && *text) game.lan_status = ruvo_cfg::json_read::parse_ordered(**text);
  if (game.lan_status) translate_lan(*game.lan_status);
}

// Declared early because start needs it. The caller must hold the RecordsLock, as start and list
// do.
std::vector<Instance> listed();

}  // namespace

Result<Started> start(const fs::path& program, const std::vector<std::string>& args, const duty::Duty& duty,
                      const std::string& profile) {
  detail::RecordsLock records;
  std::vector<std::uint32_t> taken;
  // Listing first also settles which games have ended, so their slots are free again.
  for (const Instance& i : listed()) {
    if (i.running) taken.push_back(i.slot);
  }
  // The lowest free number: with 1 and 3 taken the new game gets slot 2 and writes game-2.log,
  // while slot 1 writes game.log.
  std::uint32_t slot = 1;
  while (std::find(taken.begin(), taken.end(), slot) != taken.end()) ++slot;
  const fs::path log = data_dir() / (slot == 1 ? std::string("game.log") : fmt::format("game-{}.log", slot));

  // Has to happen before the open below, whose O_TRUNC empties the slot's log.
  if (auto kept = keep_ended_log(log); !kept) return fail(kept.error());
  const int out_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out_fd < 0) return fail(ruvo_cfg::os_error(errno).context(fmt::format("creating {}", path_text(log))));
  // A duplicate shares the file offset with the first descriptor, so normal and error output
  // follow each other in the log; opening the file twice would let them overwrite one another.
  const int err_fd = ::fcntl(out_fd, F_DUPFD_CLOEXEC, 0);
  if (err_fd < 0) {
    // Saved because close may change errno.
    const int e = errno;
    ::close(out_fd);
    return fail(ruvo_cfg::os_error(e));
  }

  // For example 1700000000-4242-0: second, launcher process, counter. The same id goes into the
  // engine's environment, names the record file and finds the child again.
  const std::string id = fmt::format("{}-{}-{}", detail::now(), ::getpid(), next_counter.fetch_add(1));
  std::vector<std::string> argv{program.native()};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = 0;
  // Both descriptors are closed right after this whether or not the spawn worked; the engine has
  // its own copies by then.
  const int rc = spawn(pid, program, std::move(argv), environment(id), out_fd, err_fd);
  ::close(out_fd);
  ::close(err_fd);
  if (rc != 0) return fail(ruvo_cfg::os_error(rc).context(trf("starting {game}", {{"game", path_text(program)}})));

  Instance game;
  // Read before the child can be reaped, while its process id cannot have passed to another
  // process.
  game.process_started = process_start(static_cast<std::uint32_t>(pid));
  // Must come before the record is written: if that write fails, the child is found by this id to
  // be killed.
  detail::adopt(id, pid);
  game.id = id;
  game.pid = static_cast<std::uint32_t>(pid);
  game.slot = slot;
  game.log = path_text(log);
  game.started = detail::now();
  game.map = duty.map;
  game.bus = duty.bus;
  game.entry = duty.entry;
  game.line = duty.line;
  game.tour = duty.tour;
  game.profile = profile;
  game.lan = duty.lan.value_or("off");
  game.args = args;
  game.running = true;
  // A game without its record could be neither listed, nor stopped, nor
  // reported when it ends: such a start fails whole.
  if (auto written = detail::write_checked(dir() / (id + ".json"), game); !written) {
    (void)detail::signal_child(id, SIGKILL);
    return fail(written.error().context(tr("the game's record could not be written, so the game was ended")));
  }
  // The count is of the games that were running before this one.
  return Started{log, command_text(program, args), taken.size(), game.pid};
}

std::vector<Instance> list() {
  detail::RecordsLock records;
  return listed();
}

namespace {

std::vector<Instance> listed() {
  // Reaping comes first so that the records read below already hold the ends of this launcher's
  // own children.
  detail::reap();
  const auto files = detail::record_files();
  if (!files) return {};
  std::vector<Instance> out;
  for (const fs::path& file : *files) {
    detail::ReadRecord read = detail::read_record(file);
    // A file that is gone or could not be read is skipped but not deleted.
    if (read.state == detail::ReadState::Invalid) detail::remove_record(file);
    if (read.state != detail::ReadState::Ok) continue;
    Instance& game = read.record;
    const std::uint64_t now = detail::now();
    bool alive = detail::is_that_game(game);
    // A start time that could not be read this once does not end the game:
    // the record stays as it is until it can be told.
    if (!alive && game.running && !game.ended && detail::identity_unreadable(game)) alive = true;
    // The end is dated to the moment it is noticed and written back, so later listings measure the
    // age from the same time.
    if (game.running && !alive) {
      game.running = false;
      game.ended = now;
      detail::write(file, game);
    } else if (!game.running) {
      // A record that says "not running" without an end can still belong to a living process; it
      // is then listed as running, and the file is left alone.
      game.running = alive;
    }
    if (!game.running) {
      // No recorded end gives an age of `now`, far over the limit, so the record goes. An end in
      // the future, as after the clock was set back, counts as age 0. Otherwise, with now 10000,
      // an end at 8200 gives 1800 and stays, one at 8199 gives 1801 and is removed.
      const std::uint64_t age = !game.ended ? now : (*game.ended > now ? 0 : now - *game.ended);
      if (age > kKeepEnded) {
        detail::remove_record(file);
        continue;
      }
    }
    // Records without an id go by their process id, the same rule mark_analysed matches by. It is
    // filled in before refresh_lan, which finds the status file by id.
    if (game.id.empty()) game.id = std::to_string(game.pid);
    refresh_lan(game, alive);
    const auto last = last_lines(fs::path(game.log), 1, kLastLineBytes);
    game.last_line = last.empty() ? std::string() : last.back();
    out.push_back(std::move(game));
  }
  sweep_lan();
  // Running games first, then the newest start; equal ones keep the name order of their record
  // files.
  std::stable_sort(out.begin(), out.end(), [](const Instance& a, const Instance& b) {
    if (a.running != b.running) return a.running;
    return a.started > b.started;
  });
  return out;
}

}  // namespace

// Running games are listed first, so if an ended record has the same process id, the running game
// answers. The line count is held to 1 through 2000: 0 becomes 1 and 5000 becomes 2000.
Result<std::vector<std::string>> log_tail(std::uint32_t pid, std::size_t lines) {
  for (const Instance& game : list()) {
    if (game.pid != pid) continue;
    return last_lines(fs::path(game.log), lines == 0 ? 1 : std::min(lines, kMaxTailLines), kTailBytes);
  }
  return fail(trf("no game with process id {pid}", {{"pid", pid}}));
}

std::vector<ordered_json> local_hosts() {
  std::vector<ordered_json> hosts;
  for (const Instance& game : list()) {
    // The statuses come from list, so their texts are already translated; one without a "role" is
    // left out.
    if (!game.running || !game.lan_status || !game.lan_status->is_object()) continue;
    const auto role = game.lan_status->find("role");
    if (role != game.lan_status->end() && *role == "host") hosts.push_back(*game.lan_status);
  }
  return hosts;
}

// Takes effect for games started afterwards. With none, a position inherited from the launcher's
// environment applies again.
void set_screen_at(std::optional<std::pair<std::int32_t, std::int32_t>> at) {
  std::lock_guard<std::mutex> guard(screen_lock);
  screen_at = at;
}

Result<void> mark_analysed(std::string_view id) {
  detail::RecordsLock records;
  for (detail::Stored& s : detail::read_all()) {
    // An empty id in the record is compared through the process id, so the id that list showed for
    // it works here too.
    const bool named = s.record.id.empty() ? id == std::to_string(s.record.pid) : s.record.id == id;
    if (!named) continue;
    s.record.analysed = detail::now();
    return detail::write_checked(s.file, s.record);
  }
  return fail(fmt::format("no game with instance id {}", id), ruvo_cfg::ErrorKind::NotFound);
}

// next_counter is not set back, so ids stay distinct across tests in one process.
void reset_for_tests() {
  detail::kill_children_for_tests();
  set_screen_at(std::nullopt);
  set_stop_wait_for_tests(std::nullopt);
  set_clock_for_tests(nullptr);
}

}  // namespace ruvo_launcher_lib::instances
