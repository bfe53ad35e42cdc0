// How the settings reach the original game folder and the engine program: the
// configuration's checked game folder and the engine program found from the
// stored configuration. They are function objects so that tests can put a
// game folder of their own in place, or none at all.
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

// Replaces the lookups for the whole process (an empty member finds nothing).
void set_game_lookup(GameLookup lookup);

// The lookups in place: at start `root()` and `game_binary()`; an empty one answers "no RUVO 2 folder
// configured (set it under Setup)" and no engine program.
ruvo_cfg::Result<std::filesystem::path> lookup_game_folder();
std::optional<std::filesystem::path> lookup_engine_program();

// Puts `root()` and `game_binary()` back in place.
void connect_game_lookup();

// Tests only: neither a game folder nor an engine program, whatever the
// machine holds.
void reset_game_lookup_for_tests();

}  // namespace ruvo_launcher_lib
