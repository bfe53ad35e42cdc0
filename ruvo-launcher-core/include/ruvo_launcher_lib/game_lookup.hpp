// How the settings reach the original game folder and the engine program. The
// configuration that names both lives above the settings, so the lookups come
// in as function objects; until they are connected there is neither.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

struct GameLookup {
  // The checked original installation, or why there is none.
  std::function<ruvo_cfg::Result<std::filesystem::path>()> game_folder;
  // The engine program the launcher would start, none when there is none.
  std::function<std::optional<std::filesystem::path>()> engine_program;
};

// Replaces the lookups for the whole process (an empty member stays unconnected).
void set_game_lookup(GameLookup lookup);

// The connected lookups; without one, "no RUVO 2 folder configured (set it
// under Setup)" and no engine program.
ruvo_cfg::Result<std::filesystem::path> lookup_game_folder();
std::optional<std::filesystem::path> lookup_engine_program();

// Disconnects both lookups. Tests only.
void reset_game_lookup_for_tests();

}  // namespace ruvo_launcher_lib
