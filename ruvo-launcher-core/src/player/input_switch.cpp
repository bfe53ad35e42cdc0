/*
 * Keeps sets of the two input files as profile folders below the input folder and puts one set at
 * a time into use. `stage` writes .tmp files into the target folder and `place` swaps them in,
 * with .bak copies to fall back on. switch_in saves the live files before it brings in the wanted
 * set; create_in copies the live files into a new one. Both hold the Lock and write the index as
 * the commit step of `place`, so files and index change together. for_bus, switch_to and create
 * find the folders and pass them on.
 */
#include <time.h>

#include <algorithm>
#include <array>
#include <system_error>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "player/input_files.hpp"
#include "ruvo_cfg/own_inputs.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_launcher_lib/player/input_profiles.hpp"

namespace ruvo_launcher_lib::input_profiles {

namespace {

// Both `stage` and `place` walk this list, so a file added here is copied, set aside and rolled
// back along with the others.
constexpr std::array<std::string_view, 2> kInputFiles{kKeyboard, kController};

std::string with_suffix(std::string_view name, std::string_view suffix) { return fmt::format("{}{}", name, suffix); }

timespec now() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// Compares nanoseconds only when the seconds agree: 100 s 7 ns is later than 100 s 5 ns, but 101 s
// 0 ns is later than both. Equal times give false.
bool later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// A profile folder is written only when it is a folder of its own below
// "profiles", so that nothing is written through a link out of the input folder.
ruvo_cfg::Result<void> make_target(const fs::path& inputs, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return ruvo_cfg::fail(files::system_error(target, ec.value()));
  // The input folder itself may be a link, since a player can keep it elsewhere; only the profile
  // folders are held to the stricter check below.
  if (target == inputs) return {};
  for (const fs::path& p : {inputs / kProfilesFolder, target}) {
    // symlink_status reports the link and not what it points to, so a link to a folder fails here
    // just as a plain file or a missing entry does.
    if (!fs::is_directory(fs::symlink_status(p, ec))) {
      return ruvo_cfg::fail(fmt::format("{} is not a folder of the controls' own; nothing is written through it",
                                        ruvo_launcher_lib::detail::path_text(p)));
    }
  }
  return {};
}

// Clears what `stage` left behind. Files that `place` has already renamed are no longer under
// their .tmp name, and removing a missing file is no error, so this can run after success and
// failure alike.
void remove_staged(const Staged& staged) {
  for (const auto& s : staged) {
    std::error_code ec;
    fs::remove(s.first, ec);
  }
}

// Puts the staged files in place of the target's files; on any failure the
// target's files come back as they were. `commit` runs once they are placed.
template <class Commit>
ruvo_cfg::Result<void> place(const fs::path& target, const Staged& staged, Commit&& commit) {
  // The rollback rests on these two lists: set_aside names the files that have a .bak copy, placed
  // names the staged files that reached their final name.
  std::vector<std::string> set_aside, placed;
  ruvo_cfg::Result<void> outcome;
  std::error_code ec;
  for (std::string_view name : kInputFiles) {
    const fs::path live = target / name;
    const auto st = fs::symlink_status(live, ec);
    // A missing file needs no backup. A folder of that name is left where it is, and renaming a
    // staged file onto it then fails and starts the rollback.
    if (!fs::exists(st) || fs::is_directory(st)) continue;
    // Renaming within one folder replaces a .bak left by an earlier run and never leaves a
    // half-copied file.
    fs::rename(live, target / with_suffix(name, ".bak"), ec);
    if (ec) {
      outcome = ruvo_cfg::fail(files::system_error(live, ec.value()));
      break;
    }
    set_aside.emplace_back(name);
  }
  if (outcome) {
    for (const auto& [file, name] : staged) {
      fs::rename(file, target / name, ec);
      if (ec) {
        outcome = ruvo_cfg::fail(files::system_error(target / name, ec.value()));
        break;
      }
      placed.push_back(name);
    }
  }
  // Runs while the .bak copies still exist, so a failing commit, such as an index that cannot be
  // written, can still undo the swap.
  if (outcome) outcome = commit();
  if (outcome) {
    for (const auto& name : set_aside) fs::remove(target / with_suffix(name, ".bak"), ec);
  } else {
    for (const auto& name : placed) {
      // A placed file that had no predecessor has to go, or the target would end up with a file it
      // did not have before. One with a predecessor is simply overwritten by the rename from .bak
      // below.
      if (std::find(set_aside.begin(), set_aside.end(), name) == set_aside.end()) fs::remove(target / name, ec);
    }
    for (const auto& name : set_aside) fs::rename(target / with_suffix(name, ".bak"), target / name, ec);
  }
  remove_staged(staged);
  return outcome;
}

// The commit step for a copy into a profile folder where the index stays as it is.
ruvo_cfg::Result<void> no_commit() { return {}; }

// Whether the input folder (or the rival one) holds any live file.
bool has_live_files(const fs::path& inputs, const std::optional<fs::path>& rival_dir) {
  return std::any_of(kInputFiles.begin(), kInputFiles.end(), [&](std::string_view name) {
    return files::regular_mtime(inputs / name) || (rival_dir && files::regular_mtime(*rival_dir / name));
  });
}

// "Default", else the first of "Default (2)", "Default (3)"... that no profile has.
std::string free_default_name(const fs::path& inputs) {
  // The taken names are read once and are finite in number, so the loop below reaches a free one.
  const std::vector<std::string> taken = names(inputs);
  for (int n = 1;; ++n) {
    std::string name = n == 1 ? std::string("Default") : fmt::format("Default ({})", n);
    if (std::none_of(taken.begin(), taken.end(), [&](const std::string& t) { return clash(t, name); })) return name;
  }
}

}  // namespace

// Prepares a .tmp file in `target` for the input files found in `source`. With a rival_dir, its
// copy of a file is taken when it is newer; with a stamp folder, the new file is dated later than
// the one there. On failure `staged` still lists what was begun, and the caller has to pass it to
// remove_staged.
ruvo_cfg::Result<void> stage(const fs::path& source, const std::optional<fs::path>& rival_dir, const fs::path& target,
                             const std::optional<fs::path>& stamp, Staged& staged) {
  for (std::string_view name : kInputFiles) {
    const fs::path local = source / name;
    fs::path chosen = local;
    if (rival_dir) {
      const auto rival_time = files::regular_mtime(*rival_dir / name);
      const auto local_time = files::regular_mtime(local);
      // The rival copy must be strictly newer; on equal times the file in `source` wins.
      if (rival_time && (!local_time || later(*rival_time, *local_time))) chosen = *rival_dir / name;
    }
    std::string bytes;
    if (files::regular_mtime(chosen)) {
      auto read = files::read_regular(chosen);
      if (!read) return ruvo_cfg::fail(read.error());
      bytes = std::move(*read);
    } else if (name == kKeyboard) {
      auto game = root();
      if (!game) continue;
      auto original = files::read_regular(ruvo_cfg::original_keyboard_cfg(*game));
      if (!original) continue;
      bytes = std::move(*original);
    }
    timespec when = now();
    // The next save compares the same two folders by time, so the files put in use must look newer
    // than the rival ones. With the clock at 1000.0 and a rival file of 1005.2, the new file is
    // dated 1006.2; with a rival file of 990.0 the clock's 1000.0 stands.
    if (stamp) {
      if (auto rival_time = files::regular_mtime(*stamp / name)) {
        timespec bumped = *rival_time;
        bumped.tv_sec += 1;
        if (later(bumped, when)) when = bumped;
      }
    }
    const fs::path staged_file = target / with_suffix(name, ".tmp");
    // Listed before it is written, so that a file that failed halfway is cleaned up too.
    staged.emplace_back(staged_file, std::string(name));
    if (auto written = files::write_fresh(staged_file, bytes, when); !written) return written;
  }
  return {};
}

// Copies the live files into `profile` and leaves the live ones and the index untouched. switch_in
// and create_in call it with the Lock already held, so Lock has to allow being taken again by its
// holder.
ruvo_cfg::Result<void> save_in_use(const fs::path& inputs, const std::optional<fs::path>& rival_dir,
                                   const fs::path& profile) {
  Lock lock(inputs);
  if (auto made = make_target(inputs, profile); !made) return made;
  Staged staged;
  if (auto s = stage(inputs, rival_dir, profile, std::nullopt, staged); !s) {
    remove_staged(staged);
    return s;
  }
  return place(profile, staged, no_commit);
}

// Guards the entry points that replace live files. `create` does without it because it only reads
// the live files and writes to profile folders.
ruvo_cfg::Result<void> no_game_running() {
  const auto running = instances::list();
  if (std::any_of(running.begin(), running.end(), [](const instances::Instance& i) { return i.running; })) {
    return ruvo_cfg::fail("a game is running: switch the controls profile once it has ended");
  }
  return {};
}

// Saves the live files first and then brings in the wanted set; the other way round, changes made
// since the last switch would be overwritten. Nothing is touched when the name is unknown or
// already active.
ruvo_cfg::Result<void> switch_in(const fs::path& inputs, const std::optional<fs::path>& rival_dir,
                                 std::string_view name) {
  Lock lock(inputs);
  Index index = read(inputs);
  if (!name_ok(name) || !files::is_folder(folder(inputs, name))) return ruvo_cfg::fail(fmt::format("no profile {}", name));
  const std::string wanted = trimmed(name);
  if (index.active == wanted) return {};

  // Live files that belong to no profile are kept in a new one rather than
  // lost. Which profile is the default is the player's choice alone: a copy
  // made on the way never becomes it, or the next drive of a bus without a
  // profile would bring those old files back.
  std::optional<fs::path> kept;
  // An active profile whose folder has gone counts as none, so its live files go to a new
  // "Default" profile below.
  if (index.active && files::is_folder(folder(inputs, *index.active))) {
    if (auto saved = save_in_use(inputs, rival_dir, folder(inputs, *index.active)); !saved) return saved;
  } else if (has_live_files(inputs, rival_dir)) {
    const std::string keep = free_default_name(inputs);
    kept = folder(inputs, keep);
    if (auto saved = save_in_use(inputs, rival_dir, *kept); !saved) {
      std::error_code ec;
      fs::remove_all(*kept, ec);
      return saved;
    }
  }
  // Changed in memory only; the file follows as the commit step of `place`.
  index.active = wanted;

  auto outcome = [&]() -> ruvo_cfg::Result<void> {
    std::error_code ec;
    fs::create_directories(inputs, ec);
    if (ec) return ruvo_cfg::fail(files::system_error(inputs, ec.value()));
    Staged staged;
    // The profile folder has no rival, but the result must outdate the rival folder's files, hence
    // rival_dir as the stamp.
    if (auto s = stage(folder(inputs, wanted), std::nullopt, inputs, rival_dir, staged); !s) {
      remove_staged(staged);
      return s;
    }
    return place(inputs, staged, [&] { return write(inputs, index); });
  }();
  // A copy made for this switch is pointless once the switch has failed and the live files are
  // back; it would also add one more "Default (n)" at each retry.
  if (!outcome && kept) {
    std::error_code ec;
    fs::remove_all(*kept, ec);
  }
  return outcome;
}

// Makes a profile from the live files and marks it active. The live files need no swap, since they
// already equal the new profile's content.
ruvo_cfg::Result<void> create_in(const fs::path& inputs, const std::optional<fs::path>& rival_dir,
                                 std::string_view name) {
  Lock lock(inputs);
  if (!name_ok(name)) return ruvo_cfg::fail("a profile's name: up to 40 characters, none of / \\ : * ? \" < > |");
  const std::string n = trimmed(name);
  for (const std::string& other : names(inputs)) {
    if (clash(other, n)) return ruvo_cfg::fail(fmt::format("there is a profile {} already", n));
  }
  Index index = read(inputs);
  // Folders that this call brings into being, all removed again if a later step fails. An active
  // profile's restored folder is not among them.
  std::vector<fs::path> created{folder(inputs, n)};
  auto outcome = [&]() -> ruvo_cfg::Result<void> {
    if (index.active) {
      // An active profile whose folder is gone gets its folder back with the live files.
      if (auto saved = save_in_use(inputs, rival_dir, folder(inputs, *index.active)); !saved) return saved;
    } else if (!ruvo_cfg::equals_ascii_nocase(n, "Default")) {
      // The live files of the time before profiles stay at hand as "Default";
      // like every copy, it becomes the default only when the player says so.
      const fs::path first = inputs / kProfilesFolder / "Default";
      const std::vector<std::string> taken = names(inputs);
      if (std::none_of(taken.begin(), taken.end(), [](const std::string& t) { return clash(t, "Default"); })) {
        created.push_back(first);
        if (auto saved = save_in_use(inputs, rival_dir, first); !saved) return saved;
      }
    }
    index.active = n;
    if (auto made = make_target(inputs, folder(inputs, n)); !made) return made;
    Staged staged;
    if (auto s = stage(inputs, rival_dir, folder(inputs, n), std::nullopt, staged); !s) {
      remove_staged(staged);
      return s;
    }
    return place(folder(inputs, n), staged, [&] { return write(inputs, index); });
  }();
  if (!outcome) {
    for (const fs::path& made : created) {
      std::error_code ec;
      fs::remove_all(made, ec);
    }
  }
  return outcome;
}

// Picks the profile for a bus and switches to it; the result names the profile switched to, or is
// empty when nothing changed. The bus's own entry wins over the default, and if that entry's
// folder is gone the default is not tried in its place.
ruvo_cfg::Result<std::optional<std::string>> for_bus_in(const fs::path& inputs, const std::optional<fs::path>& rival_dir,
                                                        std::string_view bus) {
  Lock lock(inputs);
  const Index index = read(inputs);
  std::optional<std::string> wanted;
  if (auto it = index.buses.find(bus_key(bus)); it != index.buses.end()) {
    wanted = it->second;
  } else {
    wanted = index.default_name;
  }
  if (!wanted || index.active == wanted || !files::is_folder(folder(inputs, *wanted))) return std::nullopt;
  if (auto switched = switch_in(inputs, rival_dir, *wanted); !switched) return ruvo_cfg::fail(switched.error());
  return wanted;
}

// Meant for the way into a drive: a running game or a missing input folder is no error here,
// merely no switch. switch_to reports both as failures.
ruvo_cfg::Result<std::optional<std::string>> for_bus(std::string_view bus) {
  if (auto free = no_game_running(); !free) {
    log_line(fmt::format("controls profile for {}: {}", bus, free.error().message));
    return std::nullopt;
  }
  auto d = inputs_dir();
  if (!d) return std::nullopt;
  return for_bus_in(*d, rival(*d), bus);
}

ruvo_cfg::Result<void> switch_to(std::string_view name) {
  if (auto free = no_game_running(); !free) return free;
  auto d = dir();
  if (!d) return ruvo_cfg::fail(d.error());
  return switch_in(*d, rival(*d), name);
}

ruvo_cfg::Result<void> create(std::string_view name) {
  auto d = dir();
  if (!d) return ruvo_cfg::fail(d.error());
  return create_in(*d, rival(*d), name);
}

}  // namespace ruvo_launcher_lib::input_profiles

namespace ruvo_launcher_lib {

// An empty or blank setting is passed on as "no folder", not as an empty path.
void adopt_own_inputs() {
  const std::string engine(ruvo_cfg::trim(load_config_raw().game));
  ruvo_cfg::adopt_own_inputs(engine.empty() ? std::nullopt : std::optional<std::filesystem::path>(engine));
}

}  // namespace ruvo_launcher_lib
