/*
 * Turns the player's key bindings into JSON and back. Reading takes the keyboard file in use, or
 * the game's original, and fills it up with the default bindings. Saving checks the JSON, writes a
 * temporary file, reads it back and only then renames it over the player's own file, keeping the
 * former one as a .previous copy.
 */
#include "ruvo_launcher_lib/player/keybindings.hpp"

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "player/input_files.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/own_inputs.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/player/input_profiles.hpp"

namespace ruvo_launcher_lib {

namespace {

using nlohmann::json;
using ruvo_content::input::KeyBinding;
using ruvo_content::input::KeyboardCfg;

// A whole number that fits 64 signed bits, cut to its low 32 bits.
std::optional<std::int32_t> low_32_bits(const json* value) {
  // Unsigned is asked first because nlohmann counts unsigned numbers as integers too, and reading
  // one above the signed maximum as signed would wrap. 4294967295 becomes -1 and 4294967296
  // becomes 0, while 2.0 is refused as a fraction.
  if (value == nullptr) return std::nullopt;
  std::int64_t whole = 0;
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    whole = static_cast<std::int64_t>(u);
  } else if (value->is_number_integer()) {
    whole = value->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

// The pointer leads into `object` and is good only as long as that lives unchanged.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Elements that do not read as a binding are dropped without an error, so the result can be
// shorter than the list.
std::vector<KeyBinding> bindings_of(const json& list) {
  std::vector<KeyBinding> out;
  for (const json& element : list) {
    if (auto b = binding_from_json(element)) out.push_back(std::move(*b));
  }
  return out;
}

json list_json(const std::vector<KeyBinding>& list) {
  // Started as an array so that an empty list comes out as [] and not as null.
  json out = json::array();
  for (const KeyBinding& b : list) out.push_back(binding_to_json(b));
  return out;
}

}  // namespace

json binding_to_json(const KeyBinding& binding) {
  return json{{"action", binding.action}, {"scan_code", binding.scan_code}, {"modifier", binding.modifier}};
}

// The action and the scan code are required. A missing or unreadable modifier counts as 0 and does
// not cost the binding.
std::optional<KeyBinding> binding_from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const json* action = member(value, "action");
  if (action == nullptr || !action->is_string()) return std::nullopt;
  auto scan_code = low_32_bits(member(value, "scan_code"));
  if (!scan_code) return std::nullopt;
  return KeyBinding{action->get<std::string>(), *scan_code, low_32_bits(member(value, "modifier")).value_or(0)};
}

ruvo_cfg::Result<json> get_keybindings() {
  std::filesystem::path file;
  if (auto in_use = ruvo_cfg::input_in_use(input_profiles::kKeyboard)) {
    file = *in_use;
  } else {
    auto game = root();
    if (!game) return ruvo_cfg::fail(game.error());
    file = ruvo_cfg::original_keyboard_cfg(*game);
  }
  auto cfg = KeyboardCfg::load(file);
  if (!cfg) return ruvo_cfg::fail(cfg.error());
  // The defaults are added to the answer only; the file itself is not changed by reading.
  const KeyboardCfg full = ruvo_content::input::with_vr_defaults(ruvo_content::input::with_game_defaults(*cfg));
  return json{{"game", list_json(full.game)}, {"vehicles", list_json(full.vehicles)}};
}

ruvo_cfg::Result<void> save_keybindings(const json& bindings) {
  // Any other value would write a file without a single binding.
  if (!bindings.is_object() || !bindings.contains("game") || !bindings["game"].is_array() ||
      !bindings.contains("vehicles") || !bindings["vehicles"].is_array()) {
    return ruvo_cfg::fail("the key bindings need the lists game and vehicles");
  }
  // Built from the JSON alone, with nothing merged from the old file: a binding missing from the
  // lists is gone after the save.
  KeyboardCfg cfg;
  cfg.game = bindings_of(bindings["game"]);
  cfg.vehicles = bindings_of(bindings["vehicles"]);
  auto text = cfg.to_text();
  if (!text) return ruvo_cfg::fail(text.error());

  auto target = ruvo_cfg::own_input(input_profiles::kKeyboard);
  if (!target) return ruvo_cfg::fail("no home folder to keep the key bindings in");
  const std::filesystem::path folder = target->parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return ruvo_cfg::fail(input_profiles::files::system_error(folder, ec.value()));

  // The same lock as the profile switches: a switch must not take a half-saved file.
  input_profiles::Lock lock(folder);
  std::filesystem::path temporary = *target;
  temporary.replace_extension("cfg.tmp");
  if (auto written = input_profiles::files::write_fresh(temporary, *text, std::nullopt); !written) return written;
  // Reading the file back proves that it loads before it replaces one that does.
  if (auto back = KeyboardCfg::load(temporary); !back) return ruvo_cfg::fail(back.error());

  // One wrong save must not cost the player every binding they had.
  const std::filesystem::path previous = folder / "keyboard.cfg.previous";
  // link() refuses an existing name, so the older copy has to go first. A hard link keeps the
  // current file under its own name as well, so there is no moment without a keyboard file. If the
  // copy fails, that is logged and the save goes on.
  if (input_profiles::files::regular_mtime(*target)) {
    ::unlink(previous.c_str());
    if (::link(target->c_str(), previous.c_str()) != 0) {
      ruvo_cfg::log::warn("key bindings", fmt::format("{} could not be kept: {}", detail::path_text(*target),
                                                      std::generic_category().message(errno)));
    }
  }
  // Replaces the file in one step; the old content stays reachable through the .previous link.
  std::filesystem::rename(temporary, *target, ec);
  if (ec) return ruvo_cfg::fail(input_profiles::files::system_error(*target, ec.value()));
  return {};
}

}  // namespace ruvo_launcher_lib
