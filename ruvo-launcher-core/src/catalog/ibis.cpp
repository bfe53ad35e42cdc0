/*
 * Collects what a driver enters into the bus's information system for a line: the depot, the line
 * code, the routes with their termini and, when a terminus is given, the route of the fitting
 * trip. The bus path is resolved and checked against the content roots before a depot is looked
 * for in its folder. The depot's information trips are then filtered by line and turned into
 * routes. Terminus pointers and trip indexes refer to that one loaded depot, which has to live
 * until the result is filled.
 */
#include "ruvo_launcher_lib/catalog/ibis.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "catalog/listing.hpp"
#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_vehicle/hof_depot.hpp"
#include "ruvo_vehicle/hof_match.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;
using ruvo_vehicle::hof::Hof;

// "12E" gives "12", while "E12" gives an empty text, which turns off the comparison by route code
// in belongs.
std::string_view leading_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, n);
}

std::string_view without_leading_zeros(std::string_view text) {
  const auto first = text.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Narrowing without the clamp would wrap, turning 4294967301 into 5 and so into the code of
// another terminus.
std::int32_t clamped_code(std::string_view text) {
  const std::int64_t v = ruvo_cfg::number::parse_i64(text);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Goes from exact to loose: the named depot in the folder, the named depot anywhere, then the
// first file in the folder that loads, whatever its name. The depot used may thus differ from the
// one asked for, which is why the result carries the found depot's own name.
std::optional<Hof> hof_for(const fs::path& folder, std::string_view hof) {
  if (auto found = ruvo_vehicle::hof::depot_in(folder, hof)) return found;
  if (auto found = ruvo_vehicle::hof::depot_anywhere(hof)) return found;
  for (const fs::path& p : ruvo_vehicle::hof::depot_files(folder)) {
    if (auto loaded = Hof::load(p)) return std::move(*loaded);
  }
  return std::nullopt;
}

// Whether the information-system trip belongs to the line: by its line text,
// or by its route code beginning with the line's number.
bool belongs(const ruvo_vehicle::hof::InfoTrip& trip, std::string_view line, std::string_view line_code) {
  if (ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(trip.line), ruvo_cfg::trim(line))) return true;
  // Line code "05" and trip code "00512" are compared as "5" and "512", so the trip belongs. The
  // length test uses both codes as written, zeros included.
  return !line_code.empty() && trip.code.size() >= line_code.size() &&
         without_leading_zeros(trip.code).starts_with(without_leading_zeros(line_code));
}

}  // namespace

ruvo_cfg::Result<IbisInfo> ibis_info(std::string_view bus, std::string_view hof, std::string_view line,
                                     std::string_view terminus, const std::vector<std::string>& stops) {
  auto file = resolve_content(bus);
  if (!file) return ruvo_cfg::fail(file.error());
  // A bus named with ".." is never looked beside outside the content roots.
  if (!detail::Listing{std::nullopt, bases(), {}}.inside_roots(*file)) {
    return ruvo_cfg::fail(ruvo_cfg::Error("the path leads outside the game's folders", ruvo_cfg::ErrorKind::InvalidInput)
                              .context("bus folder"));
  }
  // A file system root is its own parent, so this also catches a path with no real folder.
  if (!file->has_parent_path() || file->parent_path() == *file) {
    return ruvo_cfg::fail("bus folder", ruvo_cfg::ErrorKind::InvalidInput);
  }
  const auto found = hof_for(file->parent_path(), hof);
  if (!found) return ruvo_cfg::fail(tr("no depot file next to the bus"), ruvo_cfg::ErrorKind::NotFound);

  IbisInfo info;
  info.hof = found->name;
  info.line_code = std::string(leading_digits(line));

  // The first terminus of each code, looked up once per route.
  std::unordered_map<std::int32_t, const ruvo_vehicle::hof::Terminus*> termini;
  termini.reserve(found->termini.size());
  // The pointers lead into found, which is const and outlives the map, so they stay valid.
  for (const auto& t : found->termini) termini.try_emplace(t.code, &t);

  for (const auto& trip : found->info_trips) {
    if (!belongs(trip, line, info.line_code)) continue;
    IbisRoute route;
    route.code = trip.code;
    route.route = trip.terminus_code;
    route.name = trip.route;
    route.terminus_code = clamped_code(trip.terminus_code);
    // A route whose terminus is unknown or has no texts is still listed, with the terminus name
    // left as it was made.
    if (const auto t = termini.find(route.terminus_code); t != termini.end() && !t->second->strings.empty()) {
      route.terminus = t->second->strings.front();
    }
    info.routes.push_back(std::move(route));
  }

  // A blank terminus skips the trip search, and trip_route is then not set.
  if (!ruvo_cfg::trim(terminus).empty()) {
    const auto fit = ruvo_vehicle::hof::trip_terminus(*found, line, terminus, stops);
    // The fit gives an index into the depot's trips, checked against their number before it is
    // used.
    if (fit && fit->route && *fit->route < found->info_trips.size()) info.trip_route = found->info_trips[*fit->route].code;
  }
  return info;
}

}  // namespace ruvo_launcher_lib
