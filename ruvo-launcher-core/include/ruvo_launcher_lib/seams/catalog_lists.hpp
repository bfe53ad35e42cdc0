// The content catalog's listings that the command-line mode answers. Maps,
// weather, vehicles, the lines of a date and the IBIS data all come from the
// catalog; this header keeps the place where callers found them.
#pragma once

#include "ruvo_launcher_lib/catalog/catalog_records.hpp"
#include "ruvo_launcher_lib/catalog/ibis.hpp"
#include "ruvo_launcher_lib/catalog/lines.hpp"
#include "ruvo_launcher_lib/catalog/maps.hpp"
#include "ruvo_launcher_lib/catalog/vehicle_scan.hpp"
#include "ruvo_launcher_lib/catalog/weather_list.hpp"
