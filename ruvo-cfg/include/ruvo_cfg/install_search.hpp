// Finding the original Ruvo 2 installation: the test whether a folder is one,
// and the search through hints, the folders around the launcher, Steam libraries
// (native and in Wine-style prefixes), program and home folders, and a bounded
// scan of the home folder. Everything here only reads the disk and never fails:
// what is missing or unreadable counts as absent.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_cfg {

namespace fs = std::filesystem;

// What a folder lacks to be an original installation, in the essentials'
// order; empty when nothing. The launcher's own content folder gets one entry
// that says so instead.
std::vector<std::string> missing_original_essentials(const fs::path& folder);

// The content folders of the launcher installations inside a folder.
std::vector<fs::path> sibling_installs(const fs::path& folder);

}  // namespace ruvo_cfg

namespace ruvo_cfg::install_search {

// The names the game's folder goes by, each tried exactly as written.
inline constexpr std::array<std::string_view, 7> kFolderNames{
    "RUVO 2", "RUVO 2 Original", "Ruvo 2", "RUVO2", "ruvo2", "RUVO 2 Steam Edition", "RUVO"};

// Relative paths every original installation holds ('/' separates components).
inline constexpr std::array<std::string_view, 14> kEssentials{
    "Ruvo.exe",      "maps/Haselmark/global.cfg", "maps/Kossfeld-Nord/global.cfg",
    "Vehicles/Brakel_DX4", "Vehicles/Brakel_DX6", "Vehicles/Brakel_LF",
    "Sceneryobjects", "Splines", "Texture", "Fonts", "Humans", "Weather", "Inputs", "envir.cfg"};

// Markers of the launcher's content folder, current and former name.
inline constexpr std::array<std::string_view, 2> kContentMarkers{".kelvara-content", ".dunmere-content"};

// Any of these inside a folder makes it a launcher installation.
inline constexpr std::array<std::string_view, 3> kLauncherPrograms{"kelvara", "kelvara.exe", "Kelvara.app"};

// Bounds of the last-resort scan of the home folder.
inline constexpr std::size_t kScanFolderLimit = 4000;
inline constexpr std::size_t kScanEntryLimit = 200;

// The first original installation found, as built from hints or known places.
std::optional<fs::path> find_original_install(std::span<const fs::path> hints);

// An existing folder that lacks none of the essentials.
bool is_install(const fs::path& folder);

// The candidates derived from one hint: the hint's folder, up to three folders
// above it, and the hint's folder joined with each of the game's folder names.
std::vector<fs::path> root_guesses(const fs::path& hint);

// The known places, in search order (may repeat a path).
std::vector<fs::path> candidates();

// The library folders named in one Steam library file.
std::vector<fs::path> steam_libraries(const fs::path& file);

// The "drive_c" folders of the Wine-style prefixes in the home folder.
std::vector<fs::path> wine_drives();

// HOME, else USERPROFILE, read at each call; an empty value still counts.
std::optional<fs::path> home();

}  // namespace ruvo_cfg::install_search
