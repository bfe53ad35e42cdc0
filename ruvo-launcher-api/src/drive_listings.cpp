/*
 * Answers the page's questions when a drive is being set up: the lines of a map, the hof to
 * preselect, the buses for a tour and the IBIS data. Each command passes its arguments to the
 * launcher's catalog and converts the result to JSON, without changing anything. Lookup errors and
 * exceptions thrown by the guarded conversions both end as error text.
 */
#include "ruvo_launcher_api/drive_listings.hpp"

#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/catalog/hof_choice.hpp"
#include "ruvo_launcher_lib/catalog/ibis.hpp"
#include "ruvo_launcher_lib/catalog/lines.hpp"
#include "ruvo_launcher_lib/catalog/tour_buses.hpp"

namespace ruvo_launcher_api {

namespace {

using nlohmann::json;

// A record as JSON; a conversion that fails is the command's error.
template <class T>
Answer<json> converted(const T& value) {
  try {
    return json(value);
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(e.what()));
  }
}

}  // namespace

Answer<json> lines(std::string_view map, std::string_view date) {
  auto list = ruvo_launcher_lib::list_lines(map, date);
  if (!list) return tl::unexpected(err(list.error()));
  // The lookup has already succeeded here; the guard is for the conversion, whose exceptions would
  // otherwise leave the command instead of becoming its error.
  try {
    return ruvo_launcher_lib::records_json(*list);
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(e.what()));
  }
}

Answer<json> default_hof(const json& map, const json& bus, std::string_view date, const std::optional<std::string>& line) {
  const auto map_record = ruvo_launcher_lib::MapInfo::read(map);
  const auto bus_record = ruvo_launcher_lib::VehicleInfo::read(bus);
  // Holds a view into line, not a copy, which is fine because line outlives the call. It stays
  // empty when the page named no line.
  std::optional<std::string_view> wanted_line;
  if (line) wanted_line = *line;
  return json(ruvo_launcher_lib::default_hof(map_record, bus_record, date, wanted_line));
}

Answer<json> tour_buses(std::string_view map, std::string_view group, std::string_view date) {
  // Starts as an empty array so that a tour without buses answers [] and not null.
  json out = json::array();
  for (const auto& bus : ruvo_launcher_lib::tour_buses(map, group, date)) {
    out.push_back(json{{"file", bus.file}, {"paint", bus.paint}, {"number", bus.number}});
  }
  return out;
}

Answer<json> ibis(std::string_view bus, std::string_view hof, std::string_view line,
                  const std::optional<std::string>& terminus, const std::optional<std::vector<std::string>>& stops) {
  // A missing terminus and an empty one look the same to the lookup, and so do missing stops and
  // an empty list.
  auto info = ruvo_launcher_lib::ibis_info(bus, hof, line, terminus.value_or(std::string()),
                                           stops.value_or(std::vector<std::string>{}));
  if (!info) return tl::unexpected(err(info.error()));
  return converted(*info);
}

}  // namespace ruvo_launcher_api
