// A map's public holidays (Holidays.txt) and its time zone with location and
// daylight-saving rules (timezone.txt). Days are date codes YYYYMMDD.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_map::calendar {

struct Holiday {
  std::string name;
  std::int32_t day = 0;
};

// A holiday period; both ends belong to it.
struct HolidayRange {
  std::string name;
  std::int32_t from = 0, to = 0;
};

struct Calendar {
  std::vector<Holiday> holidays;
  std::vector<HolidayRange> ranges;

  // Fails only when the file cannot be read; the error names the path.
  static ruvo_cfg::Result<Calendar> load(const std::filesystem::path& path);
  static Calendar parse(const ruvo_cfg::CfgFile& file);
};

struct Dst {
  std::array<std::int32_t, 2> ints{};
  std::array<float, 3> numbers{};
};

struct TimeZone {
  float timezone = 0;                 // the zone's offset as written
  std::vector<std::string> location;  // latitude and longitude first, as written
  std::vector<Dst> dst;

  static ruvo_cfg::Result<TimeZone> load(const std::filesystem::path& path);
  static TimeZone parse(const ruvo_cfg::CfgFile& file);

  // (latitude, longitude) in degrees when the location has two lines.
  std::optional<std::pair<double, double>> lat_lon() const;
};

}  // namespace ruvo_map::calendar
