// The depot: the player's own buses in depot.json in the data folder, with
// their plates, fleet numbers, named depots (groups), the counters and runs the
// engine books after a drive, and the saved vehicle variables (wear) from which
// the depot view reads odometer, fuel, dirt and faults.
//
// The engine rewrites the same file after a drive with a depot bus. Every
// change of the launcher is one read-change-write under the process-wide lock
// `WRITE` and an advisory lock (flock) on "depot.json.lock" beside the file;
// before its rename it checks that the file is still the one it loaded, and
// loads and runs again when another writer replaced it meanwhile. Readers take
// no lock: the file is only ever replaced whole by a rename.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::depot {

// One drive of a bus, written by the engine and kept by the launcher as found.
struct Run {
  std::uint64_t time = 0;
  std::string map;
  std::string line;
  std::string tour;
  double metres = 0;
  double seconds = 0;
  std::int32_t stops = 0;
  std::int32_t tickets = 0;
  std::int32_t crashes = 0;
  double fuel = 0;

  friend bool operator==(const Run&, const Run&) = default;
};

// A saved vehicle variable: its name as the bus's script names it, its value.
struct WearEntry {
  std::string name;
  float value = 0;

  friend bool operator==(const WearEntry&, const WearEntry&) = default;
};

// A faulty part as the depot view shows it; never stored.
struct Fault {
  std::string id;
  std::string label;  // English; the page translates it

  friend bool operator==(const Fault&, const Fault&) = default;
};

// The part a wear variable belongs to, and whether its value says it is faulty.
struct WearPart {
  std::string_view id;
  std::string_view label;
  bool faulty = false;
};

struct DepotBus {
  std::string id;
  std::string name;
  std::string bus;    // the vehicle file as the page sent it
  std::string paint;  // empty: the bus's standard paint
  std::string plate;
  std::string number;  // the fleet number; empty: none
  std::uint64_t added = 0;
  std::uint64_t last_used = 0;  // 0: never driven
  std::uint32_t sessions = 0;
  double metres = 0;
  double seconds = 0;
  std::int32_t stops = 0;
  std::int32_t tickets = 0;
  double takings = 0;
  std::int32_t crashes = 0;
  double fuel_used = 0;
  std::vector<WearEntry> wear;
  std::vector<Run> history;
  std::string group;  // the named depot; empty: none

  // The faulty parts, each part once, in order of first appearance.
  [[nodiscard]] std::vector<Fault> faults() const;
  // "wash", "refuel", "repair" or "repair:" and a part id; false (nothing
  // changed) for any other kind.
  bool service(std::string_view kind);
  // Kilometres of the odometer, none without a "kmcounter_km" entry.
  [[nodiscard]] std::optional<double> odometer() const;
  // The first wear entry of that name, ASCII case ignored.
  [[nodiscard]] std::optional<float> wear_var(std::string_view name) const;
  // Takes `name`, `paint`, `plate` (trimmed, upper case), `number` and `group`
  // from a JSON object where they are texts; anything else changes nothing.
  void apply_patch(const nlohmann::json& patch);

  friend bool operator==(const DepotBus&, const DepotBus&) = default;
};

struct Depot {
  std::vector<DepotBus> buses;      // in the order they were added
  std::vector<std::string> groups;  // in the order they were created

  // `groups`, then every bus's group that is not empty and not listed yet.
  [[nodiscard]] std::vector<std::string> group_names() const;
  // Appends the trimmed name; false when it is empty or equals a group name
  // ignoring ASCII case.
  bool add_group(std::string_view name);
  // The old name as given, the new one trimmed; false when the new name is
  // empty or equals another group name ignoring ASCII case.
  bool rename_group(std::string_view old_name, std::string_view new_name);
  // Drops the name from `groups` and from every bus that carries it.
  void remove_group(std::string_view name);
  // Gives the bus its id (the clock's seconds in hexadecimal, raised until no
  // bus has it) and `added`, appends it and answers the id.
  std::string add(DepotBus bus);
  // Removes every bus with that id.
  void remove(std::string_view id);
  // The first bus with that id, or null.
  DepotBus* get_mut(std::string_view id);
  // The first plate of the seeds seed, seed + 1, ... that no bus carries
  // (ASCII case ignored).
  [[nodiscard]] std::string new_plate(std::uint64_t seed) const;

  friend bool operator==(const Depot&, const Depot&) = default;
};

// A plate such as AB-007-CD from a seed; the same seed gives the same plate.
std::string french_plate(std::uint64_t seed);

// The part a wear variable belongs to, none for variables of no part.
std::optional<WearPart> part(std::string_view name, float value);

// The depot as the page shows it: {"buses": [...], "groups": [...]}, each bus
// without its wear and with `odometer`, `fuel`, `dirt` and `faults`.
nlohmann::json view(const Depot& depot);

// The file's text read by the file format's rules; the reader's message on failure.
ruvo_cfg::Result<Depot> parse(std::string_view text);
// The written form: two-space indentation, every key in its order, no final line break.
std::string to_text(const Depot& depot);

// data_dir()/depot.json
std::filesystem::path path();
// load_from(path())
ruvo_cfg::Result<Depot> load();
// The depot in the file; an empty one when nothing is there. Failure: "reading {path}: ...".
ruvo_cfg::Result<Depot> load_from(const std::filesystem::path& file);
// Writes the depot through an exclusively created temporary file beside it,
// flushed to the disk and renamed over it. A failed rename: "writing {path}: ...".
ruvo_cfg::Result<void> save_to(const std::filesystem::path& file, const Depot& depot);

// The process-wide lock of every read-change-write; it guards no data of its own.
extern std::mutex WRITE;

namespace detail {
using Change = std::function<ruvo_cfg::Result<void>(Depot&)>;
ruvo_cfg::Result<void> update_in(const std::filesystem::path& file, const Change& change);
}  // namespace detail

// One read-change-write of the file: `change` (a function of Depot& giving a
// ruvo_cfg::Result) edits the loaded depot; the depot is saved when it
// succeeds and its result answered once the save is done. A load, change or
// save error is answered and nothing is written. When another writer replaced
// the file between the load and the save, the change runs again on what is
// there, at most five more times.
template <class F>
auto update_in(const std::filesystem::path& file, F&& change) -> std::invoke_result_t<F&, Depot&> {
  using Answer = std::invoke_result_t<F&, Depot&>;
  using T = typename Answer::value_type;
  if constexpr (std::is_void_v<T>) {
    return detail::update_in(file, [&](Depot& d) -> ruvo_cfg::Result<void> { return change(d); });
  } else {
    std::optional<T> result;
    auto done = detail::update_in(file, [&](Depot& d) -> ruvo_cfg::Result<void> {
      Answer r = change(d);
      if (!r) return ruvo_cfg::fail(std::move(r.error()));
      result = std::move(*r);
      return {};
    });
    if (!done) return ruvo_cfg::fail(std::move(done.error()));
    return std::move(*result);
  }
}

// update_in(path(), change)
template <class F>
auto update(F&& change) {
  return update_in(path(), std::forward<F>(change));
}

// Tests only: called in every read-change-write after the change ran and
// before the save (none: nothing is called).
void set_before_save_hook_for_tests(std::function<void()> hook);

}  // namespace ruvo_launcher_lib::depot
