/*
 * Stands in for the add-on list and plugin catalogue in a build without them: each call fails with
 * a message naming the absent part, and ids are ignored. The error type returned by not_built
 * converts to any Answer.
 */
#include "ruvo_launcher_api/seams/editors.hpp"

namespace ruvo_launcher_api {

namespace {
tl::unexpected<std::string> not_built(std::string_view what) {
  return tl::unexpected(std::string(what) + " is not part of this build");
}
constexpr std::string_view kAddons = "the add-on list";
constexpr std::string_view kPlugins = "the plugin catalogue";
}  // namespace

Answer<nlohmann::json> addons::list() { return not_built(kAddons); }
Answer<nlohmann::json> plugin_catalog::list() { return not_built(kPlugins); }
Answer<nlohmann::json> plugin_catalog::install(std::string_view /*id*/) { return not_built(kPlugins); }
Answer<nlohmann::json> plugin_catalog::remove(std::string_view /*id*/) { return not_built(kPlugins); }

}  // namespace ruvo_launcher_api
