// The launcher's own copies of the game's input files (key bindings and game
// controllers). The original installation's copies are never changed; the
// launcher keeps its own in an "Inputs" folder and, at start-up, takes over a
// copy that an earlier installation or content folder left behind.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace ruvo_cfg {

namespace fs = std::filesystem;

// The input files taken over at start-up, in this order.
inline constexpr std::array<std::string_view, 2> kOwnInputFiles{"keyboard.cfg", "gamectrler.cfg"};

// The launcher's own copy of an input file, existing or not; none without a place for it.
std::optional<fs::path> own_input(std::string_view name);

// The newest of the launcher's copies of an input file; none when there is none.
std::optional<fs::path> input_in_use(std::string_view name);
// The same for a given running program (none when it is unknown).
std::optional<fs::path> input_in_use_for(std::string_view name, const std::optional<fs::path>& running);

// The original installation's keyboard file (or its reset copy), found in any letter case.
fs::path original_keyboard_cfg(const fs::path& root);

// Fills each missing own input file with the newest copy found in the content
// folders of this and earlier launcher installations. Never fails and never
// replaces an existing own copy.
void adopt_own_inputs(const std::optional<fs::path>& engine_program);
// The same for a given running program (none when it is unknown).
void adopt_own_inputs_for(const std::optional<fs::path>& engine_program,
                          const std::optional<fs::path>& running);

}  // namespace ruvo_cfg
