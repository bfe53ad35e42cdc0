// The game's keyboard assignment file (Inputs/keyboard.cfg): which key starts
// which action, in the groups `game` and `vehicles`, and the actions the
// engine knows that the game's own file lacks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_content::input {

// Bits of `KeyBinding::modifier`.
inline constexpr std::int32_t kHold = 1;  // told the key's state every frame; no part of the chord
inline constexpr std::int32_t kShift = 2;
inline constexpr std::int32_t kCtrl = 4;
inline constexpr std::int32_t kAlt = 8;

struct KeyBinding {
  std::string action;          // as the game and the engine name it, letter case as in the file
  std::int32_t scan_code = 0;  // DirectInput key code; 0: no key
  std::int32_t modifier = 0;

  // The key combination: the modifier without the hold bit.
  std::int32_t chord() const { return modifier & (kShift | kCtrl | kAlt); }

  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

struct KeyboardCfg {
  std::vector<KeyBinding> game;
  std::vector<KeyBinding> vehicles;

  // Reads the file through the layered file access; the error names the path.
  static ruvo_cfg::Result<KeyboardCfg> load(const std::filesystem::path& path);
  // The record of lines already read; never fails.
  static KeyboardCfg parse(const ruvo_cfg::CfgFile& file);

  // The file's text in the game's syntax (CRLF line ends). An action holding a
  // control character is refused.
  ruvo_cfg::Result<std::string> to_text() const;
  // Writes the file at `path`, replacing it, after creating its folders.
  // Nothing is written when an action is refused or a folder cannot be made.
  ruvo_cfg::Result<void> save(const std::filesystem::path& path) const;

  friend bool operator==(const KeyboardCfg&, const KeyboardCfg&) = default;
};

// The record with the launcher's missing actions added at the ends of their groups.
KeyboardCfg with_game_defaults(KeyboardCfg cfg);
// The record with the missing VR actions added at the end of `game`.
KeyboardCfg with_vr_defaults(KeyboardCfg cfg);

}  // namespace ruvo_content::input
