// What the plugin catalogue's marker says about an installed plugin folder.
#include "ruvo_launcher_lib/plugins/plugin_catalog.hpp"

#include "plugins/plugins_detail.hpp"
#include "ruvo_cfg/json_read.hpp"

namespace ruvo_launcher_lib::plugin_catalog {

// The version is given only when the marker is a JSON object whose "id" is this id and whose
// "version" is a string. Otherwise there is none, and install and remove then refuse to touch an
// existing folder.
std::optional<std::string> installed(const std::filesystem::path& plugins_dir, std::string_view id) {
  auto text = plugins::detail::read_small_file(plugins_dir / std::string(id) / kMarker);
  if (!text || !*text) return std::nullopt;
  const std::optional<nlohmann::json> marker = ruvo_cfg::json_read::parse(**text);
  if (!marker || !marker->is_object()) return std::nullopt;
  const auto marked = marker->find("id");
  const auto version = marker->find("version");
  // A folder copied under another name still carries its old id and does not count.
  if (marked == marker->end() || !marked->is_string() || marked->get_ref<const std::string&>() != id)
    return std::nullopt;
  if (version == marker->end() || !version->is_string()) return std::nullopt;
  return version->get<std::string>();
}

}  // namespace ruvo_launcher_lib::plugin_catalog
