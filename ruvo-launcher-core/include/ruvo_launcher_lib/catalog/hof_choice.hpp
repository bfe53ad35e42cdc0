// Which HOF the drive page preselects for a map, a bus, a date and a line: the
// map's depot HOF, unless the line points to another HOF of the bus or of the
// map. The two questions it asks about lines are kept per process until the
// next announced content change (ruvo_cfg::content_changed).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_launcher_lib/catalog/catalog_records.hpp"

namespace ruvo_launcher_lib {

// The HOF name to preselect, possibly empty. Never fails.
std::string default_hof(const std::optional<MapInfo>& map, const std::optional<VehicleInfo>& bus,
                        std::string_view date, std::optional<std::string_view> line);

enum class ServesLine { yes, no, unknown };  // unknown: no HOF of that name was found

// Whether the HOF the depot name designates anywhere serves the line.
ServesLine depot_has_line(std::string_view depot_name, std::string_view line);

// The names (trimmed) of the HOF files next to `file` (a game path below the
// game folder) that serve the line, those with more information-system trips
// first. Empty for a file that leads out of the game folder.
std::vector<std::string> depot_names_with_line(const std::filesystem::path& game_folder, std::string_view file,
                                               std::string_view line);

// Tests only: forget both caches.
void reset_hof_choice_for_tests();

}  // namespace ruvo_launcher_lib
