/*
 * Keeps three text settings in launcher.json in the data folder. load_config_raw gives what the
 * file says, or a default Config when there is nothing usable to read. load_config starts from
 * that, swaps root and game for the paths the searches find, and fills in a blank profile; it does
 * not write the result back. save_config replaces the file and, once that has worked, calls
 * forget_found_root.
 */
#include "ruvo_launcher_lib/base/config.hpp"

#include <array>

#include "base/path_text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "base/strict_json.hpp"

namespace ruvo_launcher_lib {

namespace {

// All three keys, each once and a string; other keys are ignored. Anything
// else makes the whole file count as unreadable.
std::optional<Config> parse_config(std::string_view text) {
  auto node = detail::parse_keeping_members(text);
  if (!node || node->kind != detail::JsonNode::Kind::Object) return std::nullopt;
  Config config;
  std::array<std::pair<std::string_view, std::string*>, 3> fields{
      {{"root", &config.root}, {"game", &config.game}, {"profile", &config.profile}}};
  std::array<bool, 3> seen{};
  for (std::size_t m = 0; m < node->keys.size(); ++m) {
    const std::string& key = node->keys[m];
    const detail::JsonNode& value = node->items[m];
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (key != fields[i].first) continue;
      // A second occurrence is refused instead of letting the last value win: {"root": "a",
      // "root": "b"} fails here at the second root.
      if (seen[i] || !value.scalar.is_string()) return std::nullopt;
      seen[i] = true;
      *fields[i].second = value.scalar.get<std::string>();
    }
  }
  if (!seen[0] || !seen[1] || !seen[2]) return std::nullopt;
  return config;
}

// Each obstacle on the way, from a missing folder to a value that is not a string, gives an empty
// string, which load_config answers with "Driver".
std::string last_driver_of(const fs::path& game_folder) {
  std::error_code ec;
  if (!fs::is_directory(game_folder, ec)) return {};
  const std::optional<nlohmann::json> options = ruvo_options(game_folder);
  if (!options || !options->is_object()) return {};
  auto it = options->find("last_driver");
  if (it == options->end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

nlohmann::ordered_json config_json(const Config& config) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["root"] = config.root;
  out["game"] = config.game;
  out["profile"] = config.profile;
  return out;
}

fs::path config_path() { return data_dir() / "launcher.json"; }

Config load_config_raw() {
  auto text = read_if_present(config_path());
  // The first test catches a failed read, the second a read that gave no text.
  if (!text || !*text) return {};
  return parse_config(**text).value_or(Config{});
}

Config load_config() {
  Config config = load_config_raw();
  if (auto folder = find_root(config.root)) config.root = detail::path_text(*folder);
  if (auto program = find_game(config.game)) config.game = detail::path_text(*program);
  if (ruvo_cfg::trim(config.profile).empty()) {
    // Looks in the root as resolved above, so this step has to follow find_root.
    std::string driver = config.root.empty() ? std::string() : last_driver_of(fs::path(config.root));
    config.profile = driver.empty() ? "Driver" : std::move(driver);
  }
  return config;
}

ruvo_cfg::Result<void> save_config(const Config& config) {
  std::string text;
  try {
    // Bytes that are not valid UTF-8 become U+FFFD instead of making dump throw, so an odd path
    // cannot block the save.
    text = config_json(config).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return ruvo_cfg::fail(ruvo_cfg::Error(e.what()).context("launcher.json"));
  }
  // A temporary file of this save's own: two saves at once (the command API
  // runs on several workers) must not write into the same temporary file.
  auto written = write_replacing(config_path(), text);
  if (!written) return ruvo_cfg::fail(written.error().context("could not save launcher.json"));
  forget_found_root();
  return {};
}

}  // namespace ruvo_launcher_lib
