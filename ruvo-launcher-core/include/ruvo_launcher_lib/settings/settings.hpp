// The settings object loaded from and saved to settings.cfg in the data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

// Every launcher setting with defaults filled in (plus the run-time members).
ruvo_cfg::Result<nlohmann::json> get_settings();

// Writes the settings object to settings.cfg, keeping the lines of keys the
// launcher does not own. Takes no lock: a change inside the process goes
// through `update_settings`, so that two changes at once both land.
ruvo_cfg::Result<void> save_settings(const nlohmann::json& settings);

// The game language code of the `language` setting; never fails.
std::string content_language();

// The launcher settings mapped from the game's options.cfg in `game_folder`,
// with `last_map` and `last_driver`; none when that file cannot be read.
std::optional<nlohmann::json> ruvo_options(const std::filesystem::path& game_folder);

}  // namespace ruvo_launcher_lib
