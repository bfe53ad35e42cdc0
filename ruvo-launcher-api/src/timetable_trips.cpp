/*
 * Checks a new trip and writes it as a .ttp file into the timetable folder it belongs in.
 * `trip_new` turns the JSON into a request, `save_trip` tests it against the timetable of the date
 * and fills in missing minutes and terminus, and `write_trip_on` picks the folder, saves the file
 * and records its name for a later reset. The WRITING lock is held from the checks to the last
 * write. Changed content is announced only after success.
 */
#include <cmath>
#include <limits>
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

// A link is one-way, so the order of the two ids matters. The pointer refers into `data` and is
// null when there is no such link.
const tt::StnLink* link_between(const tt::TimetableData& data, std::int64_t from, std::int64_t to) {
  for (const tt::StnLink& link : data.stnlinks) {
    if (link.from == from && link.to == to) return &link;
  }
  return nullptr;
}

// The first entry with the id is taken; the pointer lives as long as `data` is unchanged.
const tt::BusStopEntry* stop_of(const tt::TimetableData& data, std::int64_t id) {
  for (const tt::BusStopEntry& stop : data.busstops) {
    if (stop.id == id) return &stop;
  }
  return nullptr;
}

// An unknown stop is shown by its number, so that an error text still names something.
std::string stop_name(const tt::TimetableData& data, std::int64_t id) {
  const tt::BusStopEntry* stop = stop_of(data, id);
  return stop != nullptr ? std::string(ruvo_cfg::trim(stop->name)) : fmt::format("{}", id);
}

// Whether the timetable has every stop of the route and every step between them.
bool has_route(const tt::TimetableData& data, const std::vector<std::int64_t>& stops) {
  // All stops are tested before the links. An empty route passes, and a single stop needs no link.
  for (const std::int64_t id : stops) {
    if (stop_of(data, id) == nullptr) return false;
  }
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (link_between(data, stops[i - 1], stops[i]) == nullptr) return false;
  }
  return true;
}

// Only ASCII letters ignore case: "Line A" finds "line a", but "Ä" does not find "ä".
const tt::Line* line_named(const tt::TimetableData& data, std::string_view name) {
  for (const tt::Line& line : data.lines) {
    if (ruvo_cfg::equals_ascii_nocase(line.name, name)) return &line;
  }
  return nullptr;
}

// The Chrono scenario whose stops and links the route needs, none when the base has them all.
std::optional<fs::path> scenario_needed(const fs::path& map_dir, const std::vector<fs::path>& chrono,
                                        const std::vector<std::int64_t>& stops) {
  // Without scenarios there is nothing to search, and the base is then not loaded.
  if (chrono.empty() || has_route(tt::TimetableData::load(map_dir), stops)) return std::nullopt;
  // The scenarios are added one at a time in their given order, so the last of the shortest
  // sufficient run is the one that completes the route. With three folders and a route complete
  // after two, the second is returned.
  for (std::size_t count = 1; count <= chrono.size(); ++count) {
    const std::vector<fs::path> first(chrono.begin(), chrono.begin() + static_cast<std::ptrdiff_t>(count));
    if (has_route(tt::TimetableData::load_with_chrono(map_dir, first, {}), stops)) return first.back();
  }
  // Even all scenarios together lack something; the last one is taken.
  return chrono.back();
}

// Chooses the folder the trip belongs in, writes it there and records it.
Answer<void> write_trip_on(const Place& place, const tt::TimetableData& data, const TripNew& request,
                           tt::Trip& trip, std::string_view date) {
  const fs::path base = ruvo_cfg::resolve_path(place.map_dir, "TTData");
  const auto scenario = scenario_needed(place.map_dir, lib::chrono_dirs_for_date(place.map_dir, date), trip.stops);
  // A target line of blanks only counts as not given.
  const std::string target_line(request.target_line ? ruvo_cfg::trim(*request.target_line) : std::string_view());
  fs::path folder = base;
  if (scenario) {
    if (!target_line.empty()) {
      const tt::Line* line = line_named(data, target_line);
      // The base lacks a stop or link of this route, so a line kept there cannot take the trip. A
      // target line that is not found does not stop the save.
      if (line != nullptr && detail::same_folder(line->path.parent_path(), base)) {
        return tl::unexpected(lib::tr("This trip uses a Chrono event stop or link and cannot be added to a base line"));
      }
    }
    folder = ruvo_cfg::resolve_path(*scenario, "TTData");
  } else {
    // The requested target line goes before the trip's own line. When neither is given or the name
    // is unknown, the trip goes into the base folder.
    const std::string wanted = !target_line.empty() ? target_line : trip.line;
    const tt::Line* line = wanted.empty() ? nullptr : line_named(data, wanted);
    if (line != nullptr) folder = line->path.parent_path();
  }

  // The folder handed back is the one to use from here on, not the one asked for.
  auto writable = detail::writable_folder(place, folder);
  if (!writable) return tl::unexpected(std::move(writable.error()));
  const fs::path target = writable->folder / (trip.name + ".ttp");
  if (place.original(target)) return tl::unexpected(lib::tr("it would be written into the RUVO 2 folder"));
  // `save_trip` compares names only with the trips the date shows; this catches any other entry on
  // disk under the same file name.
  if (lib::entry_exists(target)) return tl::unexpected(lib::trf("A trip named {name} is there already", {{"name", trip.name}}));
  trip.path = target;
  if (auto saved = trip.save(target); !saved) return tl::unexpected(lib::tr(err(saved.error())));

  // Only trips written in place are listed. A marked copy needs no list, because a reset deletes
  // the whole folder.
  if (writable->in_place && !lib::entry_exists(writable->folder / kCopyMarker)) {
    const fs::path list = writable->folder / kNewTrips;
    // A list that links elsewhere is not followed into the original installation.
    const auto replaced = lib::save_target(list);
    if (replaced && place.original(*replaced)) return tl::unexpected(lib::tr("it would be written into the RUVO 2 folder"));
    std::string text;
    if (auto old = lib::read_if_present(list); old && *old) text = std::move(**old);
    // One file name on a line, the form `reset_in` splits and deletes by.
    text += trip.name + ".ttp\n";
    if (auto written = lib::write_replacing(list, text); !written) return tl::unexpected(err(written.error()));
  }
  return {};
}

}  // namespace

// Reads the types only; `save_trip` checks the name and the number of stops. A missing line or
// terminus becomes empty text, and missing minutes become 0, which later asks for an estimate.
Answer<TripNew> trip_new(const json& value) {
  auto name = arg<std::string>(value, "name");
  if (!name) return tl::unexpected(std::move(name.error()));
  auto line = arg<std::optional<std::string>>(value, "line");
  if (!line) return tl::unexpected(std::move(line.error()));
  auto target_line = arg<std::optional<std::string>>(value, "target_line");
  if (!target_line) return tl::unexpected(std::move(target_line.error()));
  auto terminus = arg<std::optional<std::string>>(value, "terminus");
  if (!terminus) return tl::unexpected(std::move(terminus.error()));
  // Taken as raw values, so that the error below can quote the one id that is wrong.
  auto stops = arg<std::vector<json>>(value, "stops");
  if (!stops) return tl::unexpected(std::move(stops.error()));
  auto minutes = arg<std::optional<float>>(value, "minutes");
  if (!minutes) return tl::unexpected(std::move(minutes.error()));
  TripNew trip{*name, line->value_or(std::string()), *target_line, terminus->value_or(std::string()), {},
               minutes->value_or(0.0F)};
  for (const json& id : *stops) {
    // A stored unsigned number may exceed the signed range and would change its value in the
    // conversion: 9223372036854775808 is refused. So is 5.0, which is not an integer in JSON.
    if (id.is_number_integer() && (!id.is_number_unsigned() ||
                                   id.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int64_t>::max()})) {
      trip.stops.push_back(id.get<std::int64_t>());
    } else {
      return tl::unexpected(fmt::format("stops: invalid value: {}, expected i64", id.dump()));
    }
  }
  return trip;
}

Answer<json> save_trip(std::string_view map, const TripNew& request, const std::optional<std::string>& date) {
  auto place = Place::of(map);
  if (!place) return tl::unexpected(std::move(place.error()));
  // Taken before the timetable is read, so that two saves at once cannot both find the same name
  // free.
  std::lock_guard hold(WRITING);
  const std::string name(ruvo_cfg::trim(request.name));
  if (!file_name_ok(name)) return tl::unexpected(lib::tr("not a file name"));
  if (request.stops.size() < 2) return tl::unexpected(lib::tr("A trip needs two stops at least."));
  const std::string day = date.value_or(std::string());
  const tt::TimetableData data = lib::timetable_for_date(place->map_dir, day);
  for (const tt::Trip& known : data.trips) {
    if (known.is_named(name)) return tl::unexpected(lib::trf("A trip named {name} is there already", {{"name", name}}));
  }

  double metres = 0;
  for (std::size_t i = 1; i < request.stops.size(); ++i) {
    // Each neighbouring pair needs a link in the direction of travel; the lengths add up for the
    // estimate below.
    const tt::StnLink* link = link_between(data, request.stops[i - 1], request.stops[i]);
    if (link == nullptr) {
      return tl::unexpected(lib::trf("The map has no way from {a} to {b}",
                                     {{"a", stop_name(data, request.stops[i - 1])}, {"b", stop_name(data, request.stops[i])}}));
    }
    metres += link->length;
  }
  float minutes = request.minutes;
  // Written as a negation so that NaN is replaced as well as zero and negative numbers.
  if (!(minutes > 0)) {
    // First and last stop do not count. The check for two stops above keeps this subtraction from
    // going below zero.
    const double stops_between = static_cast<double>(request.stops.size() - 2);
    // Example: 3900 metres with four stops give 3900 / 6.5 / 60 = 10, plus 2 * 0.35 = 0.7, rounded
    // up to 11. The result is never below 1.
    minutes = std::max(1.0F, static_cast<float>(std::ceil(metres / 6.5 / 60 + stops_between * 0.35)));
  }

  tt::Trip trip;
  trip.name = name;
  trip.line = std::string(ruvo_cfg::trim(request.line));
  trip.terminus = std::string(ruvo_cfg::trim(request.terminus));
  if (trip.terminus.empty()) {
    // The links alone do not prove that the last stop has an entry; without one the terminus stays
    // empty.
    if (const tt::BusStopEntry* last = stop_of(data, request.stops.back())) trip.terminus = ruvo_cfg::trim(last->name);
  }
  trip.stops = request.stops;
  // The minutes go into the first profile, where `trip_json` reads them.
  trip.profiles.push_back(tt::TripProfile{"standard", minutes, {}, {}, {}});

  if (auto written = write_trip_on(*place, data, request, trip, day); !written) {
    return tl::unexpected(std::move(written.error()));
  }
  ruvo_cfg::content_changed();
  return json{{"name", name}};
}

}  // namespace ruvo_launcher_api::timetable
