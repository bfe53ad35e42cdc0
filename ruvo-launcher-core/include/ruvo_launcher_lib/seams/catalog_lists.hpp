// The content catalog's listings that the command-line mode answers. Maps,
// weather and vehicles come from the catalog; the lines of a date and the
// IBIS data are stand-ins until their subsystems provide them (replacing
// src/seams/catalog_seam.cpp): their lists are empty, and the one single
// record (the IBIS data) is an error saying it is missing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"
#include "ruvo_launcher_lib/catalog/maps.hpp"
#include "ruvo_launcher_lib/catalog/vehicle_scan.hpp"
#include "ruvo_launcher_lib/catalog/weather_list.hpp"

namespace ruvo_launcher_lib {

// The lines of a map on a date (both possibly empty).
ruvo_cfg::Result<std::vector<LineInfo>> list_lines(std::string_view map, std::string_view date);
ruvo_cfg::Result<IbisInfo> ibis_info(std::string_view bus, std::string_view hof, std::string_view line,
                                     std::string_view terminus, const std::vector<std::string>& stops);

}  // namespace ruvo_launcher_lib
