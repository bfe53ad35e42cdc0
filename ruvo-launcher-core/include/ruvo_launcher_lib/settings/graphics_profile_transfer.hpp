// Handing a graphics profile to someone else: export to a file the player
// chose, import of such a file with every value checked, under a free name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::graphics_profiles {

// The largest profile file an import reads.
inline constexpr std::size_t kImportLimit = 64 * 1024;

// The graphics keys of `graphics`, each checked against the kind of value its
// setting takes; numbers written as text become numbers.
ruvo_cfg::Result<nlohmann::json> checked_graphics(const nlohmann::json& graphics);

// The same checks, but an object with none of the keys is kept as the empty
// object (a profile saved from settings without graphics keys).
ruvo_cfg::Result<nlohmann::json> checked_graphics_values(const nlohmann::json& graphics);

// The name rule of the import: `profile_name`, trimmed once more.
std::string clean_name(std::string_view text);

// Replaces `destination` whole, through an exclusively created temporary file.
ruvo_cfg::Result<void> export_graphics_profile(std::string_view name, const std::filesystem::path& destination);

// Saves the profile in `source` under a name no profile has yet; answers it.
ruvo_cfg::Result<std::string> import_graphics_profile(const std::filesystem::path& source);
ruvo_cfg::Result<std::string> import_graphics_profile_in(const std::filesystem::path& folder,
                                                         const std::filesystem::path& source);

}  // namespace ruvo_launcher_lib::graphics_profiles
