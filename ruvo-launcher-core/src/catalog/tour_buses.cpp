/*
 * Finds the vehicles that can drive for one AI group of a map on a given date. tour_buses resolves
 * the map, loads its AI lists together with the chrono folders active on that date, and picks the
 * group by name. The group's depot vehicles in service that day are the answer; only when there
 * are none does the plain vehicle list, heaviest first, take their place.
 */
#include "ruvo_launcher_lib/catalog/tour_buses.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <unordered_set>

#include "catalog/listing.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_map/chrono.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;
using ruvo_map::ailists::AiGroup;

std::string vehicle_file(std::string_view written) {
  std::string file(ruvo_cfg::trim(written));
  std::replace(file.begin(), file.end(), '\\', '/');
  return file;
}

// Floats in their total order, the heaviest first.
std::int32_t weight_key(float w) {
  // Bits of negative floats grow as the value falls, so their lower 31 bits are flipped: -1.0
  // becomes 0xC07FFFFF and -2.0 becomes 0xBFFFFFFF, which is lower as an integer. A NaN gets a
  // fixed place too, whereas comparing floats with it would break the sort's ordering rules.
  const auto bits = std::bit_cast<std::int32_t>(w);
  return bits < 0 ? (bits ^ std::numeric_limits<std::int32_t>::max()) : bits;
}

bool in_service(const ruvo_map::ailists::DepotEntry& e, std::int32_t code) {
  // Both ends belong to the span, and a missing end leaves that side open.
  return !(e.from && code < *e.from) && !(e.to && code > *e.to);
}

std::vector<TourBus> depot_vehicles(const AiGroup& group, std::int32_t code) {
  std::vector<TourBus> out;
  std::unordered_set<std::string> files;
  for (const auto& typ : group.typgroups) {
    // The first entry in service on the date supplies paint and number; a type without one is
    // skipped.
    const auto entry = std::find_if(typ.entries.begin(), typ.entries.end(),
                                    [&](const auto& e) { return in_service(e, code); });
    if (entry == typ.entries.end()) continue;
    TourBus bus{vehicle_file(typ.file), std::string(ruvo_cfg::trim(entry->paint)),
                std::string(ruvo_cfg::trim(entry->number))};
    // A file named by several types is listed once, with the paint and number of the first.
    if (files.insert(ruvo_cfg::ascii_lower(bus.file)).second) out.push_back(std::move(bus));
  }
  return out;
}

std::vector<TourBus> plain_vehicles(const AiGroup& group) {
  std::vector<const ruvo_map::ailists::AiVehicleEntry*> entries;
  entries.reserve(group.vehicles.size());
  for (const auto& v : group.vehicles) entries.push_back(&v);
  // Stable, so that vehicles of equal weight stay in the order of the file.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto* a, const auto* b) { return weight_key(a->weight) > weight_key(b->weight); });
  std::vector<TourBus> out;
  out.reserve(entries.size());
  for (const auto* v : entries) {
    out.push_back({vehicle_file(v->file), {}, std::string(ruvo_cfg::trim(v->number.value_or(std::string())))});
  }
  return out;
}

}  // namespace

std::vector<TourBus> tour_buses(std::string_view map, std::string_view group, std::string_view date) {
  const std::string_view wanted = ruvo_cfg::trim(group);
  const auto code = ruvo_map::ailists::date_code(date);
  // An empty group name would otherwise match a group that has no name.
  if (wanted.empty() || !code) return {};
  auto file = resolve_content(map);
  // A map named with ".." is never read outside the content roots.
  if (!file || !file->has_parent_path() || !detail::Listing{std::nullopt, bases(), {}}.inside_roots(*file)) return {};
  const fs::path folder = file->parent_path();

  const auto lists =
      ruvo_map::ailists::ailists_with_chrono(folder, ruvo_map::ailists::active_chrono_dirs(folder, *code));
  const auto found = std::find_if(lists.groups.begin(), lists.groups.end(), [&](const AiGroup& g) {
    return ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(g.name), wanted);
  });
  if (found == lists.groups.end()) return {};
  if (auto depot = depot_vehicles(*found, *code); !depot.empty()) return depot;
  return plain_vehicles(*found);
}

}  // namespace ruvo_launcher_lib
