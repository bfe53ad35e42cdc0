// The controls page's commands: the key bindings and the controls profiles.
// Each change answers what is stored afterwards, so the page redraws from the disk.
#pragma once

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

Answer<nlohmann::json> keybindings_get();
// Saves `bindings`, then answers the bindings read back.
Answer<nlohmann::json> keybindings_save(const nlohmann::json& bindings);

// The controls profiles overview after `change` (none: only the overview).
Answer<nlohmann::json> input_profiles_after(const ruvo_cfg::Result<void>& change);

}  // namespace ruvo_launcher_api
