// The player's graphics profiles: named copies of the graphics settings, one
// JSON file each in the data folder's `graphics_profiles`. Profiles once lived
// together in `graphics_profiles.json`; that file is split up once.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::graphics_profiles {

namespace fs = std::filesystem;

// The settings a profile can hold. The window and the screen are not among them:
// a profile moves between machines.
extern const std::array<std::string_view, 52> kGraphicsKeys;

// The most characters a profile name keeps.
inline constexpr std::size_t kNameLength = 40;

// The profile file of a name: `folder`/graphics_profiles/<cleaned name>-<hash>.json.
fs::path graphics_profile_file(const fs::path& folder, std::string_view name);

// Every readable profile by name; never fails. A file larger than an import
// may be (64 KiB) is skipped unread.
std::map<std::string, nlohmann::json> graphics_profiles();
std::map<std::string, nlohmann::json> graphics_profiles_in(const fs::path& folder);

// Keeps the graphics keys of `settings` under the cleaned name and answers that
// name; "Give the profile a name." when nothing is left of it. Each value is
// checked as an import checks it ("Invalid graphics profile value: {key}."),
// and a profile that would not fit an import's 64 KiB is refused.
ruvo_cfg::Result<std::string> save_graphics_profile(std::string_view name, const nlohmann::json& settings);
ruvo_cfg::Result<std::string> save_graphics_profile_in(const fs::path& folder, std::string_view name,
                                                       const nlohmann::json& settings);

// Writes one profile file as it is, through an exclusive temporary file of its
// own and a rename.
ruvo_cfg::Result<void> write_graphics_profile(const fs::path& folder, std::string_view name,
                                              const nlohmann::json& graphics);

// A profile that is not there counts as deleted.
ruvo_cfg::Result<void> delete_graphics_profile(std::string_view name);

// Splits `graphics_profiles.json` into profile files and sets it aside; a
// failure leaves it for the next time.
void migrate_graphics_profiles(const fs::path& folder);

// The text of a profile file (and of an exported profile).
std::string profile_text(std::string_view name, const nlohmann::json& graphics);

// Control characters dropped, white space trimmed, the first 40 characters kept.
std::string profile_name(std::string_view name);

// The first `count` characters of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count);
// Characters in UTF-8 text.
std::size_t character_count(std::string_view text);

}  // namespace ruvo_launcher_lib::graphics_profiles
