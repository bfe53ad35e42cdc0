/*
 * Switches a mod on or off, previews its removal and removes it, with one library call for each.
 * Switching and removing answer with the text the library returns, through name_answer; the
 * preview answers with the plan as JSON. Failures become error text.
 */
#include "ruvo_launcher_api/mod_changes.hpp"

#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/install/mod_changes.hpp"

namespace ruvo_launcher_api {

namespace {

Answer<nlohmann::json> name_answer(const ruvo_cfg::Result<std::string>& name) {
  if (!name) return tl::unexpected(err(name.error()));
  return nlohmann::json(*name);
}

}  // namespace

Answer<nlohmann::json> mod_set_enabled(std::string_view id, bool on) {
  return name_answer(ruvo_launcher_lib::mod_set_enabled(id, on));
}

Answer<nlohmann::json> mod_remove_preview(std::string_view id) {
  auto plan = ruvo_launcher_lib::mod_remove_preview(id);
  if (!plan) return tl::unexpected(err(plan.error()));
  return nlohmann::json(ruvo_launcher_lib::map_uses::to_json(*plan));
}

Answer<nlohmann::json> mod_remove(std::string_view id) { return name_answer(ruvo_launcher_lib::mod_remove(id)); }

}  // namespace ruvo_launcher_api
