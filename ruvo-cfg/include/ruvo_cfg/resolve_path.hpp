// Game path resolution across the content roots: a game path relative to a
// base folder becomes a path that exists, with files of earlier roots laid
// over the base's own root, and vehicle packs kept from mixing.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace ruvo_cfg {

namespace fs = std::filesystem;

// The path where the game path was found, or the best path it could build
// when it exists nowhere. Never fails, never creates anything.
fs::path resolve_path(const fs::path& base, std::string_view game_path);

// The base's place in another root: found by the folder walk, else the other
// root joined with the base's relative path. None when the base lies under no
// root or `other_root` is its own root.
std::optional<fs::path> mirrored_base(const fs::path& base, const fs::path& other_root,
                                      std::span<const fs::path> roots);

// The name keys of the vehicle definition files (".bus", ".rvh", ".zug") in
// the package folder (e.g. "Vehicles/Pack") of a root.
std::set<std::string> package_definitions(const fs::path& root, std::string_view package);

// The vehicle pack a path below "Vehicles" belongs to, when no root has it.
std::optional<std::string> missing_vehicle_pack(const fs::path& path);

}  // namespace ruvo_cfg
