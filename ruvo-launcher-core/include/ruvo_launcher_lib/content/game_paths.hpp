// The two things the launcher needs outside itself: the original Ruvo 2
// installation (read, never written) and the engine program `kelvara`.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

namespace fs = std::filesystem;

// The installation folder, searched with the configured folder, RUVO_ROOT and
// the home folder's ".kelvara-root" as hints. The answer is remembered for the
// same hints; a folder found is also written to ".kelvara-root". Never fails.
std::optional<fs::path> find_root(std::string_view configured);

// The configured game folder, checked; errors carry the player's texts.
ruvo_cfg::Result<fs::path> root();

// The engine program: beside the launcher, the configured path (when the file
// is named kelvara), KELVARA_BIN, the folders above the launcher, a build
// tree's working folder, and the data folder. Only regular executable files count.
std::optional<fs::path> find_game(std::string_view configured);

// find_game of the configured engine path.
std::optional<fs::path> game_binary();

// Forgets the remembered search, so that the next find_root searches afresh.
void forget_found_root();

// The running launcher program's path, none when it is unknown.
std::optional<fs::path> launcher_program();
// Tests only: pretend the launcher runs from `program` (the empty path: from an
// unknown place), until reset.
void set_launcher_program_for_tests(const fs::path& program);
void reset_launcher_program_for_tests();

}  // namespace ruvo_launcher_lib
