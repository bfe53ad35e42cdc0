// The drive page's listings for a chosen map and date: the lines with their
// tours and trips, the HOF to preselect, the vehicles of a tour and the IBIS
// codes of a line. Each reads its arguments in the dispatcher and asks the
// catalog.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

Answer<nlohmann::json> lines(std::string_view map, std::string_view date);

// `map` and `bus` are records as the page holds them; a value that does not
// read as one counts as not given.
Answer<nlohmann::json> default_hof(const nlohmann::json& map, const nlohmann::json& bus, std::string_view date,
                                   const std::optional<std::string>& line);

// [{file, paint, number}, ...]
Answer<nlohmann::json> tour_buses(std::string_view map, std::string_view group, std::string_view date);

Answer<nlohmann::json> ibis(std::string_view bus, std::string_view hof, std::string_view line,
                            const std::optional<std::string>& terminus,
                            const std::optional<std::vector<std::string>>& stops);

}  // namespace ruvo_launcher_api
