// Plugins installed from the downloadable plugin catalogue: what the
// catalogue's marker in a plugin folder says about it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo_launcher_lib::plugin_catalog {

// The marker the catalogue writes into each plugin folder it installs.
inline constexpr std::string_view kMarker = ".catalog.json";

// The version the catalogue recorded when it installed `plugins_dir`/`id`:
// the marker's "version" when the marker is a JSON object whose "id" is
// exactly `id`; none otherwise (missing, unreadable or broken marker, another
// id, no text version).
std::optional<std::string> installed(const std::filesystem::path& plugins_dir, std::string_view id);

}  // namespace ruvo_launcher_lib::plugin_catalog
