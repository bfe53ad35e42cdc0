// A map's car-use rules (car_use/*.rcu): which vehicle types may serve a line,
// which are preferred and how strongly, and on which dates the rule holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_timetable {

// The preferred vehicle types of a rule and how strongly they are preferred.
struct TypesPrefered {
  float factor = 0;
  std::vector<std::string> types;

  friend bool operator==(const TypesPrefered&, const TypesPrefered&) = default;
};

// One car-use file.
struct CarUse {
  std::string line;
  std::vector<std::string> onlytypes;
  std::vector<std::pair<std::string, std::string>> number_tour;
  std::vector<std::string> type_tour;
  std::optional<TypesPrefered> types_prefered;
  std::pair<std::int32_t, std::int32_t> valid{0, 0};  // first and last date, YYYYMMDD

  // Reads through the layered file access; a read failure is the file's CfgError.
  static ruvo_cfg::Result<CarUse> load(const std::filesystem::path& path);
  // The parse of `load`, for text already read; never fails.
  static CarUse parse(const ruvo_cfg::CfgFile& file);
  // The rules of the map folder's car_use folder across the content roots: a
  // file name (ASCII letters in any case) of an earlier root hides the same
  // name in later ones; ordered by name, ASCII letters lower-cased. A file that
  // cannot be read is logged under "ruvo_timetable" and left out. Never fails.
  static std::vector<CarUse> load_dir(const std::filesystem::path& map_folder);

  friend bool operator==(const CarUse&, const CarUse&) = default;
};

}  // namespace ruvo_timetable
