/*
 * Reads key bindings from a sectioned text file into a game and a vehicles group, writes them back
 * in the same layout, and adds bindings the file lacks. Loading yields just what the file holds;
 * the two defaults functions are separate steps that take a configuration by value and return the
 * completed copy. An action that is already present keeps its binding, with one exception:
 * chat_open may move off plain Slash. Actions are matched without regard to ASCII case.
 */
#include "ruvo_content/input.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "game_file.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_content::input {

namespace {

using ruvo_cfg::CfgFile;
using ruvo_cfg::CfgReader;

constexpr std::int32_t kQ = 16;
constexpr std::int32_t kSlash = 53;
constexpr std::int32_t kBackquote = 41;
constexpr std::int32_t kBackslash = 43;
constexpr std::int32_t kV = 47;
constexpr std::int32_t kB = 48;
constexpr std::int32_t kU = 22;
constexpr std::int32_t kG = 34;

bool named(const KeyBinding& b, std::string_view action) { return ruvo_cfg::equals_ascii_nocase(b.action, action); }

bool holds_action(const std::vector<KeyBinding>& group, std::string_view action) {
  return std::any_of(group.begin(), group.end(), [&](const KeyBinding& b) { return named(b, action); });
}

bool any_binding(const KeyboardCfg& cfg, auto const& test) {
  return std::any_of(cfg.game.begin(), cfg.game.end(), test) ||
         std::any_of(cfg.vehicles.begin(), cfg.vehicles.end(), test);
}

// The chat actions share their keys with others on purpose, so they never
// count as holding a key.
bool chat_action(std::string_view action) {
  return action.size() >= 5 && ruvo_cfg::equals_ascii_nocase(action.substr(0, 5), "chat_");
}

// Only a binding without a chord blocks the key, so Ctrl+V leaves V free. Both groups are
// searched, since a vehicle binding blocks a game default as well.
bool plain_key_held(const KeyboardCfg& cfg, std::int32_t key) {
  return any_binding(cfg, [key](const KeyBinding& b) {
    return b.scan_code == key && b.chord() == 0 && !chat_action(b.action);
  });
}

// Unlike plain_key_held, this counts chat actions too.
bool q_held(const KeyboardCfg& cfg) {
  return any_binding(cfg, [](const KeyBinding& b) { return b.scan_code == kQ && b.chord() == 0; });
}

// Looks for the action in the given group only; the same action in the other group does not stop
// the addition. Whether the key is free is for the caller to decide.
void add_missing(std::vector<KeyBinding>& group, std::string_view action, std::int32_t scan_code,
                 std::int32_t modifier) {
  if (!holds_action(group, action)) group.push_back(KeyBinding{std::string(action), scan_code, modifier});
}

}  // namespace

KeyboardCfg KeyboardCfg::parse(const CfgFile& file) {
  KeyboardCfg cfg;
  // Entries ahead of the first group heading land in the game group.
  std::vector<KeyBinding>* group = &cfg.game;
  CfgReader reader(file, ruvo_cfg::KeywordMode::Plain, /*skip=*/false);
  while (auto keyword = reader.next_keyword()) {
    if (*keyword == "game") {
      group = &cfg.game;
    } else if (*keyword == "vehicles") {
      group = &cfg.vehicles;
    } else if (*keyword == "entry") {
      // The three lines are read in the order to_text writes them: action, scan code, modifier.
      // Changing one side alone would shift the values of each entry.
      KeyBinding b;
      b.action = reader.str();
      b.scan_code = reader.i32();
      b.modifier = reader.i32();
      group->push_back(std::move(b));
    }
  }
  return cfg;
}

ruvo_cfg::Result<KeyboardCfg> KeyboardCfg::load(const std::filesystem::path& path) {
  auto file = CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(file.error());
  return parse(*file);
}

ruvo_cfg::Result<std::string> KeyboardCfg::to_text() const {
  // An action is written as a line of its own, so a line break inside it would push the scan code
  // out of place or start a new keyword. One such action refuses the whole text.
  const auto refused = [](const KeyBinding& b) { return detail::has_control_character(b.action); };
  if (std::any_of(game.begin(), game.end(), refused) || std::any_of(vehicles.begin(), vehicles.end(), refused)) {
    return ruvo_cfg::fail(detail::control_character_error());
  }
  fmt::memory_buffer text;
  auto out = std::back_inserter(text);
  const auto group = [&out](std::string_view keyword, const std::vector<KeyBinding>& bindings) {
    // The heading is written even for an empty group. An entry for action "x" on key 16 without
    // modifier becomes the lines "[entry]", "x", "16" and "0" after a blank line.
    fmt::format_to(out, "[{}]\r\n", keyword);
    for (const KeyBinding& b : bindings) {
      fmt::format_to(out, "\r\n[entry]\r\n{}\r\n{}\r\n{}\r\n", b.action, b.scan_code, b.modifier);
    }
    fmt::format_to(out, "\r\n");
  };
  group("game", game);
  group("vehicles", vehicles);
  return fmt::to_string(text);
}

ruvo_cfg::Result<void> KeyboardCfg::save(const std::filesystem::path& path) const {
  // The text is built before the disk is touched, so a refused action leaves the old file and the
  // folders as they were.
  auto text = to_text();
  if (!text) return ruvo_cfg::fail(text.error());
  if (auto made = detail::create_folders(path.parent_path()); !made) return made;
  return detail::write_game_file(path, *text);
}

KeyboardCfg with_game_defaults(KeyboardCfg cfg) {
  // If Q is taken the action stays absent, unlike the later defaults, which are then added with
  // scan code 0.
  if (!holds_action(cfg.vehicles, "IBIS_vor") && !q_held(cfg)) {
    cfg.vehicles.push_back(KeyBinding{"IBIS_vor", kQ, 0});
  }

  // Takes the first of the three keys that no action outside chat holds. If all three are held,
  // Slash remains the choice.
  std::int32_t chat_key = kSlash;
  for (const std::int32_t key : {kSlash, kBackquote, kBackslash}) {
    if (!plain_key_held(cfg, key)) {
      chat_key = key;
      break;
    }
  }
  // An old default: chat on Slash, which other actions now want.
  const auto chat_open = std::find_if(cfg.game.begin(), cfg.game.end(),
                                      [](const KeyBinding& b) { return named(b, "chat_open"); });
  // Moves chat_open only if it still sits on plain Slash and a free key was found. With another
  // action on 53 and 41 free, chat_open goes from 53 to 41. This must come before the add_missing
  // calls, whose push_back can invalidate the iterator.
  if (chat_open != cfg.game.end() && chat_open->scan_code == kSlash && chat_open->chord() == 0 &&
      chat_key != kSlash) {
    chat_open->scan_code = chat_key;
  }

  add_missing(cfg.game, "chat_toggle", kV, 0);
  add_missing(cfg.game, "chat_open", chat_key, 0);
  add_missing(cfg.game, "gear_up", 200, kCtrl);
  add_missing(cfg.game, "gear_down", 208, kCtrl);
  add_missing(cfg.game, "view_zoom_hold", 0, 0);
  // The default is Alt+U. The test masks out Alt, so both plain U and Alt+U count as taken, while
  // Ctrl+U does not. When taken, the action is still listed, with scan code 0.
  if (!holds_action(cfg.game, "clean_screen")) {
    const bool taken =
        any_binding(cfg, [](const KeyBinding& b) { return b.scan_code == kU && (b.modifier & (kShift | kCtrl)) == 0; });
    cfg.game.push_back(taken ? KeyBinding{"clean_screen", 0, 0} : KeyBinding{"clean_screen", kU, kAlt});
  }
  if (!holds_action(cfg.game, "get_up")) {
    // Here just the exact chord Ctrl+Shift+G blocks the default; plain G does not.
    const bool taken =
        any_binding(cfg, [](const KeyBinding& b) { return b.scan_code == kG && b.chord() == (kShift | kCtrl); });
    cfg.game.push_back(taken ? KeyBinding{"get_up", 0, 0} : KeyBinding{"get_up", kG, kShift | kCtrl});
  }
  add_missing(cfg.vehicles, "blinker_left_toggle", 0, 0);
  add_missing(cfg.vehicles, "blinker_right_toggle", 0, 0);
  add_missing(cfg.game, "view_toggle_interior", 0, 0);
  add_missing(cfg.game, "head_tracking_recenter", 0, 0);
  add_missing(cfg.game, "pax_door_request", 31, kCtrl | kAlt);
  // The chat_toggle added above on V is a chat action and does not block this one, so both may
  // share V. Another action on plain V makes the scan code 0.
  add_missing(cfg.game, "voice_nearby", plain_key_held(cfg, kV) ? 0 : kV, 0);
  add_missing(cfg.game, "voice_radio", plain_key_held(cfg, kB) ? 0 : kB, 0);
  return cfg;
}

// Adds the VR actions that are missing without testing whether their keys are in use. A second
// call adds nothing, as the actions are then present.
KeyboardCfg with_vr_defaults(KeyboardCfg cfg) {
  struct VrAction {
    std::string_view action;
    std::int32_t scan_code;
    std::int32_t modifier;
  };
  static constexpr std::array<VrAction, 5> kVr{{{"vr_recenter", 19, kShift | kCtrl},
                                                {"vr_toggle_desktop_mirror", 65, 0},
                                                {"vr_toggle_mode", 66, 0},
                                                {"vr_toggle_navigator", 49, kShift | kCtrl},
                                                {"vr_position_navigator", 50, kShift | kCtrl}}};
  for (const VrAction& vr : kVr) add_missing(cfg.game, vr.action, vr.scan_code, vr.modifier);
  return cfg;
}

}  // namespace ruvo_content::input
