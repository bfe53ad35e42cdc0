/*
 * Saves edited timetable lines of a map as .ttl files. The JSON is first read into LineEdit,
 * TourEdit and TripEdit values, then save() finds the map's place, takes the write lock and writes
 * line after line. A line goes to the file the loaded timetable knows it by, moved into a writable
 * copy of its folder where needed. One failing line does not stop the others.
 */
#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_api/timetable.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/catalog/lines.hpp"
#include "ruvo_timetable/timetable.hpp"
#include "timetable_files.hpp"

namespace ruvo_launcher_api::timetable {

namespace {

using nlohmann::json;
namespace lib = ruvo_launcher_lib;
namespace tt = ruvo_timetable;

// Reads one key of a record into `var`; the first failure ends the read.
#define RUVO_FIELD(var, T, key)                                   \
  auto var##_read = arg<T>(value, key);                           \
  if (!var##_read) return tl::unexpected(std::move(var##_read.error())); \
  auto& var = *var##_read

// The field macro reads from a parameter that must be called value and returns from the function
// on the first bad key. An empty profile becomes 0, while trip and departure have no default here.
Answer<TripEdit> trip_edit(const json& value) {
  RUVO_FIELD(trip, std::string, "trip");
  RUVO_FIELD(profile, std::optional<std::int32_t>, "profile");
  RUVO_FIELD(departure, float, "departure");
  return TripEdit{trip, profile.value_or(0), departure};
}

Answer<TourEdit> tour_edit(const json& value) {
  RUVO_FIELD(number, std::string, "number");
  RUVO_FIELD(ai_group, std::optional<std::string>, "ai_group");
  RUVO_FIELD(extra, std::optional<std::string>, "extra");
  RUVO_FIELD(trips, std::optional<std::vector<json>>, "trips");
  TourEdit tour{number, ai_group.value_or(std::string()), extra.value_or(std::string()), {}};
  for (const json& t : trips.value_or(std::vector<json>{})) {
    auto edit = trip_edit(t);
    // The prefixes add up on the way out, so a bad departure reaches the caller as "tours: trips:
    // " and the reason.
    if (!edit) return tl::unexpected(fmt::format("trips: {}", edit.error()));
    tour.trips.push_back(std::move(*edit));
  }
  return tour;
}

// The tour's runs in the order of their departures, or the failure of a departure that is no time.
Answer<tt::Tour> tour_runs(const TourEdit& edit) {
  tt::Tour tour{edit.number, edit.ai_group, edit.extra, {}};
  for (const TripEdit& run : edit.trips) {
    // Not-a-number has to be refused before the sort, since it compares false with everything and
    // would break the ordering the sort relies on.
    if (!std::isfinite(run.departure) || run.departure < 0) {
      return tl::unexpected(lib::trf("tour {tour}: a departure is not a time", {{"tour", edit.number}}));
    }
    // Negative zero passes the check above, as it is not below 0; this turns it into plain zero
    // before it is stored.
    tour.trips.push_back({run.trip, run.profile, run.departure == 0 ? 0.0F : run.departure});
  }
  // Stable, so runs with equal departures keep the order of the edit: 480 (a), 60, 480 (b) becomes
  // 60, 480 (a), 480 (b).
  std::stable_sort(tour.trips.begin(), tour.trips.end(),
                   [](const tt::TourTrip& a, const tt::TourTrip& b) { return a.departure < b.departure; });
  return tour;
}

// Writes one edited line where the timetable keeps it; the failure's text otherwise.
Answer<void> save_line(const Place& place, const fs::path& base, const tt::TimetableData& data,
                       const LineEdit& edit, const std::string& name) {
  // Comes first because the name becomes part of a path: a slash in it would lead to another
  // folder.
  if (!file_name_ok(name)) return tl::unexpected(lib::tr("not a file name"));
  tt::Line line;
  line.name = name;
  line.priority = edit.priority;
  line.user_allowed = edit.user_allowed;
  for (const TourEdit& t : edit.tours) {
    auto tour = tour_runs(t);
    if (!tour) return tl::unexpected(std::move(tour.error()));
    line.tours.push_back(std::move(*tour));
  }

  fs::path path = base / (name + ".ttl");
  for (const tt::Line& known : data.lines) {
    if (ruvo_cfg::equals_ascii_nocase(known.name, name)) {
      path = known.path;
      break;
    }
  }
  const fs::path file_name = path.has_filename() ? path.filename() : fs::path(name + ".ttl");
  const fs::path source = path.has_parent_path() ? path.parent_path() : base;

  auto writable = detail::writable_folder(place, source);
  if (!writable) return tl::unexpected(std::move(writable.error()));
  // The folder may now be a copy elsewhere, so just the file name is carried over from the known
  // path.
  const fs::path target = writable->folder / file_name;
  std::error_code ec;
  // A backup is made when the user's own file is edited in place, not in a folder marked as a
  // copy. An existing backup is left alone, so it keeps the state before the first edit, and a
  // failed backup stops the save.
  if (writable->in_place && !lib::entry_exists(writable->folder / kCopyMarker) && fs::is_regular_file(target, ec)) {
    fs::path backup = target;
    backup += kBackupSuffix;
    if (!lib::entry_exists(backup)) {
      fs::copy_file(target, backup, ec);
      if (ec) return tl::unexpected(err(ec));
    }
  }
  // Checked on the final path, with links resolved, right before writing.
  if (place.original(target)) return tl::unexpected(lib::tr("it would be written into the RUVO 2 folder"));
  line.path = target;
  if (auto saved = line.save(target); !saved) return tl::unexpected(lib::tr(err(saved.error())));
  return {};
}

}  // namespace

Answer<LineEdit> line_edit(const json& value) {
  RUVO_FIELD(name, std::string, "name");
  RUVO_FIELD(user_allowed, std::optional<bool>, "user_allowed");
  RUVO_FIELD(priority, std::optional<std::int32_t>, "priority");
  RUVO_FIELD(tours, std::optional<std::vector<json>>, "tours");
  LineEdit line{name, user_allowed.value_or(false), priority.value_or(0), {}};
  for (const json& t : tours.value_or(std::vector<json>{})) {
    auto tour = tour_edit(t);
    if (!tour) return tl::unexpected(fmt::format("tours: {}", tour.error()));
    line.tours.push_back(std::move(*tour));
  }
  return line;
}

#undef RUVO_FIELD

// Success here means the command ran: a caller must look at "error" to learn whether a line
// failed. If the second and third of three lines fail, "saved" holds the first and "error" tells
// of the second.
Answer<json> save(std::string_view map, const std::vector<LineEdit>& lines, const std::optional<std::string>& date) {
  auto place = Place::of(map);
  if (!place) return tl::unexpected(std::move(place.error()));
  // Held from loading the timetable to the last write, so the paths found in it are not changed by
  // another holder of the lock meanwhile.
  std::lock_guard hold(WRITING);
  const fs::path base = ruvo_cfg::resolve_path(place->map_dir, "TTData");
  // Loaded once for all lines. When the first save copies a folder, later lines still name the old
  // one and are led to the same copy again.
  const tt::TimetableData data = lib::timetable_for_date(place->map_dir, date.value_or(std::string()));

  json saved = json::array();
  json error = nullptr;
  for (const LineEdit& edit : lines) {
    const std::string name(ruvo_cfg::trim(edit.name));
    if (auto done = save_line(*place, base, data, edit, name); done) {
      saved.push_back(name);
    } else if (error.is_null()) {
      error = lib::fill(lib::tr("line {name}: {why}"), {{"why", done.error()}, {"name", name}});
    }
  }
  if (!saved.empty()) ruvo_cfg::content_changed();
  return json{{"saved", saved}, {"error", error}};
}

}  // namespace ruvo_launcher_api::timetable
