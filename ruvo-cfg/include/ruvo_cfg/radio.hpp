// The internet radio stations the buses' radios play: `radio.cfg` in the data
// folder, one "name = address" line per station among comments and the volume
// line. A save replaces only the station lines; every other line stays.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_cfg::radio {

struct Station {
  std::string name;
  std::string address;  // whole, including anything after a '|'
  bool operator==(const Station&) const = default;
};

// home/".kelvara"/"radio.cfg"; none without a home folder.
std::optional<std::filesystem::path> config_path();

// The file's content before the first save: comments, the volume and nine stations.
std::string_view default_text();

// The stations of the file, or of the default text when it cannot be read.
std::vector<Station> own_stations();

// Rewrites the file with these stations (through "radio.cfg.new" and a rename).
Result<void> save_stations(const std::vector<Station>& stations);

// The old text with its station lines replaced by these stations.
std::string with_stations(std::string_view old_text, const std::vector<Station>& stations);

// The stations a text lists, in order. A station without an address (the
// player cleared it) keeps its name; a line with neither is no station.
std::vector<Station> station_lines(std::string_view text);

}  // namespace ruvo_cfg::radio
