// The IBIS codes a HOF holds for a line: its information-system routes with
// their terminus codes and texts, and the route that fits the chosen trip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"

namespace ruvo_launcher_lib {

// `bus` is the bus's file as the vehicle listing gives it; the HOF is the one
// the name `hof` designates next to the bus, else anywhere, else the bus
// folder's first readable HOF.
ruvo_cfg::Result<IbisInfo> ibis_info(std::string_view bus, std::string_view hof, std::string_view line,
                                     std::string_view terminus, const std::vector<std::string>& stops);

}  // namespace ruvo_launcher_lib
