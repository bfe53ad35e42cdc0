/*
 * Stands in for the updater in a build without launcher updates: the commands answer with one
 * fixed error, while the plain queries report that nothing happened. It defines the same functions
 * as the real sources, so only one of the two can be linked.
 */
#include "ruvo_launcher_api/seams/updates.hpp"

namespace ruvo_launcher_api {

namespace {
tl::unexpected<std::string> not_built() {
  return tl::unexpected(std::string("updates of the launcher are not part of this build"));
}
}  // namespace

namespace updates {
Answer<nlohmann::json> check(std::optional<bool> /*again*/) { return not_built(); }
Answer<nlohmann::json> dismiss() { return not_built(); }
Answer<nlohmann::json> install(Platform& /*host*/) { return not_built(); }
Answer<nlohmann::json> status() { return not_built(); }
std::optional<std::string> just_updated() { return std::nullopt; }
}  // namespace updates

namespace versions {
// Nothing here sets it, so it stays false.
std::atomic<bool> SWAPPED{false};
Answer<nlohmann::json> install(std::string_view /*version*/) { return not_built(); }
Answer<nlohmann::json> list() { return not_built(); }
Answer<nlohmann::json> restart(Platform& /*host*/) { return not_built(); }
Answer<nlohmann::json> status() { return not_built(); }
bool installing() { return false; }
void settle() {}
}  // namespace versions

}  // namespace ruvo_launcher_api
