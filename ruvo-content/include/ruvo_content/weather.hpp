// A weather file of the game (Weather/<name>.rwt): one weather situation as the
// weather listing shows it and the custom weather derives from it.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_content::weather {

struct Weather {
  std::filesystem::path path;
  std::string name;
  std::string description;       // lines joined by LF
  std::string cloud_kind = "-1";  // a cloud kind; "-1" is a clear sky
  float cloud_base = 500;         // metres
  // Kind (0 none, 1 rain, 2 snow), intensity (0 to 255), three more kept as read.
  std::vector<float> precip = std::vector<float>(5, 0.0F);
  float visibility = 50000;  // metres
  float fog_value = 1;
  float wind_dir = 0;    // degrees
  float wind_speed = 0;  // metres per second
  float temp = 0;        // degrees Celsius
  float abs_humidity = 0;  // g/m³, from the temperature and the dew point
  float pressure = 1013;   // hPa
  std::array<float, 3> groundwet{};  // the first: ground wetness, 0 to 255
  bool snow = false;
  bool snow_on_road = false;

  // Reads the file through the layered file access; the error names the path.
  static ruvo_cfg::Result<Weather> load(const std::filesystem::path& path);
  // The record of lines already read; never fails.
  static Weather parse(const ruvo_cfg::CfgFile& file);

  friend bool operator==(const Weather&, const Weather&) = default;
};

}  // namespace ruvo_content::weather
