// The key bindings the controls page edits: the live keyboard.cfg of the
// launcher's input folder, read from the copy in use and written back whole.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_content/input.hpp"

namespace ruvo_launcher_lib {

// {game, vehicles}, each a list of {action, scan_code, modifier}, with the
// launcher's and the VR actions added where the file lacks them.
ruvo_cfg::Result<nlohmann::json> get_keybindings();

// Replaces the live keyboard.cfg with exactly the two lists given (elements
// that do not read are dropped); the file it replaces is kept as
// keyboard.cfg.previous. A value without the two lists is refused.
ruvo_cfg::Result<void> save_keybindings(const nlohmann::json& bindings);

nlohmann::json binding_to_json(const ruvo_content::input::KeyBinding& binding);
std::optional<ruvo_content::input::KeyBinding> binding_from_json(const nlohmann::json& value);

}  // namespace ruvo_launcher_lib
