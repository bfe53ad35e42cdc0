// The launcher's own content folder: where it lies, its layout, and the move of
// the data folder from the project's former name. The original installation is
// never written; everything the launcher adds goes into this folder.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_cfg {

namespace fs = std::filesystem;

// The content folder inside a game folder.
inline constexpr std::string_view kContentSubfolder = "Kelvara";
// Marks the launcher's content folder, so that it is never taken for the game.
inline constexpr std::string_view kContentMarker = ".kelvara-content";
inline constexpr std::string_view kContentMarkerText =
    "This folder holds Kelvara's own content and installed mods, laid out like the original game.\n"
    "Drop a mod folder or zip into Mods/ and the launcher sorts it into place.\n";
inline constexpr std::string_view kModsReadmeText =
    "Put a mod here (a folder or a .zip) and start the launcher: it works out what the mod is\n"
    "(a bus, a map, scenery objects, splines, textures, fonts ...) and sorts it into the folders\n"
    "next to this one. The original RUVO 2 folder is never written to.\n";
inline constexpr std::string_view kWriteProbe = ".kelvara-write-test";

// The game's folder layout, created in this order (then "Mods").
inline constexpr std::array<std::string_view, 19> kContentLayout{
    "Vehicles", "HOFs",    "maps",  "Sceneryobjects", "Splines", "Texture",    "Fonts",
    "Plugins",  "TicketPacks", "Drivers", "Weather", "Announcements", "Humans", "Money",
    "Scripts",  "Trains",  "Situations", "Inputs", "Sounds"};

// The content folder for the launcher's own files: RUVO_CONTENT when set, else
// beside the running program when that place is usable, else in the home folder.
std::optional<fs::path> content_dir();
// The same choice for a given running program (none when it is unknown).
std::optional<fs::path> content_dir_for(const std::optional<fs::path>& program);

// The path of the running program, none when it cannot be determined.
std::optional<fs::path> running_program();

// The content folder that belongs with a program file (a macOS bundle counts
// as the folder that holds it).
std::optional<fs::path> content_folder_of_program(const fs::path& program);
// folder/"Kelvara" for a game folder, the folder itself otherwise.
fs::path content_folder_of(const fs::path& folder);
// True for a folder named "Applications" that holds no launcher content yet.
bool is_programs_folder(const fs::path& folder);
// Whether a file can be created in the folder (a probe is written and removed).
bool is_writable(const fs::path& folder);

// Creates the folder's layout, marker and Mods read-me where missing; never
// changes what exists. Answers the first file-system error.
Result<void> ensure_content_layout(const fs::path& folder);

// Renames the home folder's data folder and root file of the former name when
// the new name is still free. Never fails.
void migrate_legacy_data_dir();

}  // namespace ruvo_cfg
