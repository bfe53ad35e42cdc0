// Chrono scenarios: folders below a map's "Chrono" folder that apply in a
// period, switch lines off and bring AI lists of their own. For a date this
// decides which scenarios are active and which AI lists and depot HOF follow.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruvo_cfg/text.hpp"
#include "ruvo_map/ailists.hpp"

namespace ruvo_map::ailists {

// The system's one date code: "YYYY-MM-DD" as the integer YYYYMMDD, so that
// dates compare in calendar order. None for anything else, and for a date
// whose code does not fit a signed 32-bit integer. No month-length check.
std::optional<std::int32_t> date_code(std::string_view text);

// One scenario's Chrono.cfg; a bound of 0 is not given.
struct ChronoCfg {
  std::int32_t startdate = 0;
  std::int32_t enddate = 0;
  std::vector<std::string> deactivate_lines;
};

ChronoCfg parse_chrono_cfg(const ruvo_cfg::CfgFile& file);

// Appends every "Chrono.cfg" below the folder, merged across the content roots
// (the first root that holds a name wins): subfolders first, in the order of
// their upper-cased names, then the folder's own file. Goes at most 32 levels
// deep and enters each real folder once, so links back up end.
void chrono_cfgs(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);

// The scenario folders active on the date, in the order of chrono_cfgs.
std::vector<std::filesystem::path> active_chrono_dirs(const std::filesystem::path& map_folder, std::int32_t date);

// (line name, scenario folder) for every line the folders switch off.
std::vector<std::pair<std::string, std::filesystem::path>> chrono_deactivated_lines(
    const std::vector<std::filesystem::path>& folders);

// The map's AI lists with these scenario folders: the last folder with a full
// list decides the base, the updates of later folders refine it.
AiLists ailists_with_chrono_base(const std::filesystem::path& map_folder,
                                 const std::vector<std::filesystem::path>& folders);
// The same with the player's edits laid over.
AiLists ailists_with_chrono(const std::filesystem::path& map_folder,
                            const std::vector<std::filesystem::path>& folders);

// The HOF of the first depot group (present even when empty), else of the first
// group that has one, in the lists that apply on the date.
std::optional<std::string> depot_hof_on(const std::filesystem::path& map_folder, std::int32_t date);

// The map's unsched_vehgroups.txt: (group name, number) per "[group]".
std::vector<std::pair<std::string, std::int32_t>> parse_unsched_vehgroups(const ruvo_cfg::CfgFile& file);

}  // namespace ruvo_map::ailists
