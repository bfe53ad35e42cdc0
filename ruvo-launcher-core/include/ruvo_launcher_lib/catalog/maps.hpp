// The map listing: every map folder of the content roots as a `MapInfo`, kept
// in the content index and read again only when a file it came from changed.
// Runs on the caller's thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"

namespace ruvo_launcher_lib {

// The readable maps in the order of their lower-cased folder names; the error
// of `root` when there is no usable game folder.
ruvo_cfg::Result<std::vector<MapInfo>> list_maps();

// One map folder as a record (none when its global.cfg cannot be read, which
// is logged) and the files it depends on beyond its own: the tiles, when the
// entry points came from their objects. `content` is the launcher's content
// folder, which decides `installed`; the first form asks `content_dir`.
std::pair<std::optional<MapInfo>, std::vector<std::filesystem::path>> read_map(const std::filesystem::path& folder,
                                                                               std::string_view folder_name,
                                                                               std::string_view language);
std::pair<std::optional<MapInfo>, std::vector<std::filesystem::path>> read_map(
    const std::filesystem::path& folder, std::string_view folder_name, std::string_view language,
    const std::optional<std::filesystem::path>& content);

}  // namespace ruvo_launcher_lib
