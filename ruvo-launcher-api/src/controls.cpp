/*
 * Gives the page the key bindings and input profiles, answering a change with the state read back
 * afterwards and not with the data that was sent in.
 */
#include "ruvo_launcher_api/controls.hpp"

#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/player/input_profiles.hpp"
#include "ruvo_launcher_lib/player/keybindings.hpp"

namespace ruvo_launcher_api {

Answer<nlohmann::json> keybindings_get() {
  auto bindings = ruvo_launcher_lib::get_keybindings();
  if (!bindings) return tl::unexpected(err(bindings.error()));
  return *bindings;
}

Answer<nlohmann::json> keybindings_save(const nlohmann::json& bindings) {
  if (auto saved = ruvo_launcher_lib::save_keybindings(bindings); !saved) return tl::unexpected(err(saved.error()));
  return keybindings_get();
}

// The caller makes the change first and passes its result in, so every profile command can share
// this step: a failed change becomes the error text, a successful one the current list.
Answer<nlohmann::json> input_profiles_after(const ruvo_cfg::Result<void>& change) {
  if (!change) return tl::unexpected(err(change.error()));
  return ruvo_launcher_lib::input_profiles::list();
}

}  // namespace ruvo_launcher_api
