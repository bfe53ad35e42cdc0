/*
 * Loads and saves the launcher's settings and translates the game's own options.cfg into the same
 * JSON keys. Loading parses the settings text, adds the upscalers and frame generators found at
 * run time and, while there is no settings file, lays the game's options over the defaults. Saving
 * hands the old text to the writer along with the new values. The import is also offered by
 * itself, together with the last map and driver.
 */
#include "ruvo_launcher_lib/settings/settings.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>

#include "ruvo_cfg/lang.hpp"
#include "ruvo_cfg/upscaler_files.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_content/options.hpp"
#include "ruvo_launcher_lib/content/game_lookup.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_store.hpp"
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"
#include "ruvo_launcher_lib/settings/settings_words.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"

namespace ruvo_launcher_lib {

namespace {

using json = nlohmann::json;
using ruvo_content::options::Options;

// The view borrows from the given text, which must live as long as the view is used.
std::optional<std::string_view> text_view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

std::vector<std::string> temporal_upscalers() {
  const auto engine = lookup_engine_program();
  // A program path without a folder part gives no place to search, so the list stays empty.
  if (!engine || engine->parent_path().empty()) return {};
  return ruvo_cfg::upscaler_files::available(engine->parent_path());
}

// The game's options taken over while the launcher has no settings of its own.
void import_game_options(json& settings) {
  const auto folder = lookup_game_folder();
  if (!folder) return;
  const auto imported = ruvo_options(*folder);
  if (!imported) return;
  const auto found = imported->find("settings");
  if (settings.is_object() && found != imported->end() && found->is_object()) {
    // Imported values overwrite the defaults; keys the import leaves out keep them.
    for (const auto& [key, value] : found->items()) settings[key] = value;
  }
  settings["imported_from_ruvo"] = true;
}

// A whole decimal number as the game writes it; a comma is a decimal point here.
// Nothing else: "60 fps" is no number at all.
std::optional<double> game_number(const Options& o, std::string_view key) {
  const auto line = o.str(key);
  if (!line) return std::nullopt;
  std::string text(ruvo_cfg::trim(*line));
  // Makes "0,5" readable as 0.5.
  std::replace(text.begin(), text.end(), ',', '.');
  const auto value = read_number(text);
  // Infinity and NaN are refused here, so the clamps in imported_settings work on finite numbers.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Trims first, so blanks around the digits are allowed.
std::optional<std::int64_t> strict_integer(std::string_view line) { return read_integer(ruvo_cfg::trim(line)); }

std::optional<std::int64_t> second_line_integer(const Options& o, std::string_view key) {
  const auto* lines = o.lines(key);
  if (lines == nullptr || lines->size() < 2) return std::nullopt;
  return strict_integer((*lines)[1]);
}

// Mostly sets a key just when its line is present and readable, so that the launcher's default
// survives otherwise. The exceptions are sound_maxcount and the five switches near the end, which
// are set on each import.
json imported_settings(const Options& o) {
  json s = json::object();
  // The conversion saturates before the clamp, so a huge number ends at the upper bound and
  // doesn't overflow.
  const auto whole_clamped = [](double v, std::int64_t lo, std::int64_t hi) {
    return std::clamp(saturating_integer(v), lo, hi);
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

  if (auto v = game_number(o, "maxfps")) s["max_fps"] = saturating_integer(std::max(*v, 0.0));
  if (auto v = game_number(o, "performance_minobjsize")) s["min_obj_size"] = std::clamp(*v, 0.0, 0.2);
  if (auto v = game_number(o, "performance_maxobjdist")) {
    // A negative distance becomes "0"; the value is text, not a number.
    s["max_obj_dist"] = decimal_text(std::max<std::int64_t>(saturating_integer(std::round(*v)), 0));
  }
  if (auto n = second_line_integer(o, "texfilter")) s["anisotropy"] = std::clamp<std::int64_t>(*n, 1, 16);
  if (auto v = game_number(o, "performance_refltexsize")) {
    // The game's value is an exponent: 8 gives 256, while 3 is raised to 6 and gives 64. The
    // 64-bit one matches the type of the clamped value.
    s["mirror_size"] = std::int64_t{1} << whole_clamped(*v, 6, 11);
  }
  if (o.has("performance_realreflexions")) {
    // An entry without text is passed on as an empty word, so a key that is merely present still
    // sets a value.
    s["mirror_refresh"] = mirror_refresh(o.str("performance_realreflexions").value_or(""));
  }
  if (auto v = game_number(o, "sound_vol_master")) s["volume"] = std::clamp(*v, 0.0, 1.0);
  if (o.has("sound_doppler")) {
    // Anything but "off" means on, an empty entry included.
    s["doppler"] = !ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(o.str("sound_doppler").value_or("")), "off");
  }
  const auto max_sounds = o.str("sound_maxcount");
  // Falls back to 100 both for a missing line and for one that is no integer.
  s["sound_maxcount"] = (max_sounds ? strict_integer(*max_sounds) : std::nullopt).value_or(100);
  // A blank line is left out here, so it doesn't replace the default language.
  if (auto line = o.str("language"); line && !ruvo_cfg::trim(*line).empty()) {
    s["language"] = ruvo_cfg::lang::language_code(ruvo_cfg::trim(*line));
  }
  if (auto v = game_number(o, "wear_lifespan")) s["maintenance"] = whole_clamped(*v, 0, 4);
  if (auto v = game_number(o, "aiunschedfactor")) s["ai_unsched_factor"] = whole_clamped(*v, 0, 300);
  if (auto v = game_number(o, "aimaxcountscheduled")) s["ai_max_scheduled"] = whole_clamped(*v, 0, kMax);
  // At least 1, whereas the scheduled and parked limits may be 0.
  if (auto n = second_line_integer(o, "aimaxcountrandom")) s["ai_max_humans"] = std::max<std::int64_t>(*n, 1);
  if (auto v = game_number(o, "aimaxcountparked")) s["ai_max_parked"] = whole_clamped(*v, 0, kMax);
  // Turns a percentage into a factor: 150 gives 1.5, and values above 300 end at 3.0.
  if (auto v = game_number(o, "aipassfactor")) s["pax_density"] = std::clamp(*v / 100.0, 0.0, 3.0);
  // For this key and the next four, presence alone decides and the text is ignored. The two
  // collision entries switch something off, so their meaning is turned round.
  s["head_movement"] = o.has("driverview_moving");
  s["driverview_smooth"] = o.has("driverview_smooth");
  s["collision_vehicles"] = !o.has("no_collision_vehtoveh");
  s["collision_objects"] = !o.has("no_collision");
  s["driver"] = o.has("see_own_driver");
  // The half-way mark makes 1 "pay" and 0 "auto".
  if (auto v = game_number(o, "ticketselling")) s["boarding"] = *v > 0.5 ? "pay" : "auto";
  return s;
}

// Gives null for a missing or blank line. Backslashes become slashes, so the path has one form.
json last_map(const Options& o) {
  const auto line = o.str("last_map");
  if (!line) return nullptr;
  std::string map(ruvo_cfg::trim(*line));
  std::replace(map.begin(), map.end(), '\\', '/');
  if (map.empty()) return nullptr;
  return map;
}

// The driver file's name without folder and extension: Drivers\Default.rdr is Default.
json last_driver(const Options& o) {
  const auto line = o.str("last_driver");
  if (!line) return nullptr;
  std::string path(*line);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string_view name;
  std::string_view rest = path;
  // Keeps the last real part of the path. Empty parts and "." are passed over, so a trailing slash
  // doesn't lose the name.
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (!part.empty() && part != ".") name = part;
  }
  if (name.empty() || name == "..") return nullptr;
  const std::size_t dot = name.rfind('.');
  // Cuts just the last extension: "A.b.rdr" becomes "A.b". A dot in first place starts the name
  // and is kept.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  if (name.empty()) return nullptr;
  return std::string(name);
}

}  // namespace

ruvo_cfg::Result<json> get_settings() {
  auto text = read_settings_text();
  if (!text) return ruvo_cfg::fail(text.error());
  json settings = settings_from_text_on(text_view(*text), /*alternative_defaults=*/false);
  // Found anew on each call, so the values in the returned object replace any read from the text.
  settings["temporal_upscalers"] = temporal_upscalers();
  settings["frame_generators"] = ruvo_cfg::upscaler_files::frame_generation_choices();
  // Tests for a missing file, not for empty text: once a settings file exists, even an empty one,
  // the game's options are no longer imported.
  if (!*text) import_game_options(settings);
  return settings;
}

ruvo_cfg::Result<void> save_settings(const json& settings) {
  // Without the old text its lines of other programs would be lost, so a file
  // that cannot be read is left alone.
  auto old = read_settings_text();
  if (!old) return ruvo_cfg::fail(old.error().context("the settings were not saved"));
  const std::string text = settings_to_text(settings, text_view(*old));
  return write_replacing(settings_path(), text);
}

std::string content_language() {
  auto text = read_settings_text();
  const std::optional<std::string> none;
  // A failed read is treated like a missing file, so this function always has an answer. The named
  // empty optional gives both branches the same type.
  const json settings = settings_from_text_on(text_view(text ? *text : none), /*alternative_defaults=*/false);
  const auto language = settings.find("language");
  const bool named = language != settings.end() && language->is_string();
  // A missing language, or one that is no text, is handled as "ENG".
  return std::string(ruvo_cfg::lang::language_code(named ? language->get_ref<const std::string&>() : "ENG"));
}

// Gives no value when options.cfg can't be loaded. Otherwise all three members are present, though
// the map and the driver may be null.
std::optional<json> ruvo_options(const std::filesystem::path& game_folder) {
  const auto options = Options::load(game_folder / "options.cfg");
  if (!options) return std::nullopt;
  return json{{"settings", imported_settings(*options)},
              {"last_map", last_map(*options)},
              {"last_driver", last_driver(*options)}};
}

}  // namespace ruvo_launcher_lib
