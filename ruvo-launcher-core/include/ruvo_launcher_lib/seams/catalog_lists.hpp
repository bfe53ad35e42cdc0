// The content catalog's listings that the command-line mode answers. Maps,
// weather, the lines of a date and the IBIS data come from the catalog; the
// vehicles are a stand-in until their subsystem provides them (replacing
// src/seams/catalog_seam.cpp): their list is empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"
#include "ruvo_launcher_lib/catalog/ibis.hpp"
#include "ruvo_launcher_lib/catalog/lines.hpp"
#include "ruvo_launcher_lib/catalog/maps.hpp"
#include "ruvo_launcher_lib/catalog/weather_list.hpp"

namespace ruvo_launcher_lib {

// Scanned without progress events.
ruvo_cfg::Result<std::vector<VehicleInfo>> list_vehicles();

}  // namespace ruvo_launcher_lib
