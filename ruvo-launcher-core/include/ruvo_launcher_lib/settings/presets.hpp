// Ready-made patches of settings: the launcher's six graphics presets and the
// quality presets the game ships as option files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo_launcher_lib {

struct Preset {
  std::string name;
  nlohmann::json settings;  // an object: settings key -> value
};

// {"name": ..., "settings": ...}
nlohmann::json preset_json(const Preset& preset);

// Low, Medium, High, Extra, Max and Ultra, built afresh on every call.
std::vector<Preset> graphics_presets();

// The game's *.rop files of `option_presets` in the game folder, in byte order
// of their names; none without a game folder. Never fails.
std::vector<Preset> option_presets();
std::vector<Preset> option_presets_in(const std::filesystem::path& game_folder);

}  // namespace ruvo_launcher_lib
