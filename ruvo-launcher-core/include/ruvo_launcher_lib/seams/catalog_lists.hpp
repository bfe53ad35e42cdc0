// MINIMAL STAND-IN for the content catalog's listings that the command-line
// mode answers, until the catalog subsystem provides them (it then replaces
// src/catalog_seam.cpp). The stand-in lists nothing: every listing is empty,
// and the one single record (the IBIS data) is an error saying it is missing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/seams/catalog.hpp"

namespace ruvo_launcher_lib {

struct LineInfo {
  nlohmann::json fields = nlohmann::json::object();
};
struct IbisInfo {
  nlohmann::json fields = nlohmann::json::object();
};

ruvo_cfg::Result<std::vector<MapInfo>> list_maps();
// Scanned without progress events.
ruvo_cfg::Result<std::vector<VehicleInfo>> list_vehicles();
ruvo_cfg::Result<std::vector<WeatherInfo>> list_weather();
// The lines of a map on a date (both possibly empty).
ruvo_cfg::Result<std::vector<LineInfo>> list_lines(std::string_view map, std::string_view date);
ruvo_cfg::Result<IbisInfo> ibis_info(std::string_view bus, std::string_view hof, std::string_view line,
                                     std::string_view terminus, const std::vector<std::string>& stops);

}  // namespace ruvo_launcher_lib
