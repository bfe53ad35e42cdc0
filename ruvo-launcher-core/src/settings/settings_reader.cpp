/*
 * Turns the text of the settings file into one JSON object. The work starts from the table
 * defaults, lays the lighter defaults over them if asked, then lets the lines of the text replace
 * values one by one through the read rule of their key. Theme, graphics mode and version are only
 * collected during that loop and settled after it, because their lines may stand in any order.
 * Values stay in a vector indexed by key ordinal until the end, when they are moved into the
 * object.
 */
#include <array>
#include <cmath>
#include <vector>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"
#include "ruvo_launcher_lib/settings/settings_words.hpp"
#include "settings/settings_keys.hpp"

namespace ruvo_launcher_lib {

namespace {

using settings_keys::json;

// The defaults in key order; keys without one hold a discarded value.
const std::vector<json>& default_values() {
  // Built on the first call and shared from then on; the initialisation of a local static is
  // thread-safe. Each read works on a copy, so the shared list must stay unchanged.
  static const std::vector<json> kDefaults = [] {
    std::vector<json> d;
    for (const settings_keys::KeySpec* key : settings_keys::all_keys()) {
      // The discarded mark keeps a place for the key, so that positions here still match the key
      // ordinals. object() leaves out a value that still carries it.
      d.push_back(key->fallback.kind == settings_keys::Default::Kind::None
                      ? json(json::value_t::discarded)
                      : settings_keys::default_value(key->fallback));
    }
    return d;
  }();
  return kDefaults;
}

// The values of one read, by key order; turned into the object at the end.
class Values {
 public:
  Values() : values_(default_values()) {}

  // The ordinal is used without a test, so `name` must be a key of the tables. Names taken from
  // the file go through key_ordinal and store() instead.
  json& operator[](std::string_view name) { return values_[*settings_keys::key_ordinal(name)]; }
  void store(std::size_t ordinal, json value) { values_[ordinal] = std::move(value); }

  // Callable only on an rvalue because it moves the values out; the Values object must not be read
  // afterwards.
  json object() && {
    json out(json::value_t::object);
    auto& members = out.get_ref<json::object_t&>();
    const auto keys = settings_keys::all_keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // The hint makes appending cheap as long as the keys come in ascending order. A key out of
      // order would still land in the right place, just more slowly.
      if (!values_[i].is_discarded()) members.emplace_hint(members.end(), keys[i]->name, std::move(values_[i]));
    }
    return out;
  }

 private:
  std::vector<json> values_;
};

// A lighter start for weaker machines.
void apply_alternative_defaults(Values& s) {
  // These are set before the lines are read, so a line in the file still wins over them.
  // `max_obj_dist` is held as text, unlike its numeric neighbours.
  s["msaa"] = 2;
  s["anisotropy"] = 4;
  s["ssao"] = false;
  s["shadow_size"] = 1024;
  s["mirror_size"] = 128;
  s["max_fps"] = 60;
  s["max_obj_dist"] = "900";
  s["pax_density"] = 0.7;
  s["navigator_corner"] = "top-center";
}

// The key of a line, lower-cased into `buffer`. Keys longer than the buffer are
// none of ours and give the empty key.
template <std::size_t N>
std::string_view lowered_key(std::string_view key, std::array<char, N>& buffer) {
  key = ruvo_cfg::trim(key);
  // A key of exactly N characters still fits, as the buffer needs no terminator.
  if (key.size() > N) return {};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The result views the buffer or an alias literal, so it is good only until the buffer is filled
  // again. "AF" is lowered to "af" and comes back as "anisotropy".
  return current_key(std::string_view(buffer.data(), key.size()));
}

// Old names read into a key of the tables.
std::string_view stored_name(std::string_view key) {
  if (key == "rt") return "ray_tracing";
  if (key == "window_size") return "resolution";
  return key;
}

}  // namespace

// No text at all differs from empty text: only the former starts with `disable_plugins` set, and
// it returns before the theme, graphics and migration steps.
nlohmann::json settings_from_text_on(std::optional<std::string_view> text, bool alternative_defaults) {
  Values s;
  s["disable_plugins"] = !text.has_value();
  if (alternative_defaults) apply_alternative_defaults(s);
  const RouteArrows arrows = route_arrows_from_text(text.value_or(""));
  s["nav_dynamic_arrows"] = arrows.dynamic;
  s["nav_map_arrows"] = arrows.map;
  if (!text) return std::move(s).object();

  // Stays 0 without a readable version line, which makes the `version <= 1` migration below apply.
  std::int64_t version = 0;
  std::optional<std::string_view> graphics;
  std::optional<std::string_view> theme;
  std::optional<std::string_view> nav_light;
  std::array<char, 64> key_buffer{};
  SettingsLines lines(*text);
  for (std::string_view line; lines.next(line);) {
    line = ruvo_cfg::trim(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    // The first "=" splits the line, so "a=b=c" has the value "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = lowered_key(line.substr(0, eq), key_buffer);
    const std::string_view value = ruvo_cfg::trim(line.substr(eq + 1));
    if (key == "version") {
      version = read_integer(value).value_or(0);
      continue;
    }
    if (key == "graphics" || key == "renderer") {
      graphics = graphics_mode(value);
      continue;
    }
    // No `continue` here: unlike the version and graphics lines, these two still go on to the
    // table lookup.
    if (key == "ui_theme") theme = value;
    if (key == "nav_light") nav_light = value;
    const auto ordinal = settings_keys::key_ordinal(stored_name(key));
    if (!ordinal) continue;
    const settings_keys::LineRule& rule = settings_keys::all_keys()[*ordinal]->line;
    if (rule.read == nullptr) continue;
    // A reader that returns nothing leaves the default or the value of an earlier line in place.
    // Otherwise the last line of a key wins.
    if (auto v = rule.read(rule.p, value)) s.store(*ordinal, std::move(*v));
  }

  // An old `nav_light` line decides the theme only in a file without any `ui_theme` line.
  const bool light = theme ? ruvo_cfg::equals_ascii_nocase(*theme, "light") : nav_light && read_flag(*nav_light);
  // Overwrites whatever the loop stored. A theme other than "light" becomes "dark", even if
  // `nav_light` is on.
  s["ui_theme"] = light ? "light" : "dark";

  // A graphics line beats the old `enhanced` flag wherever it stands.
  std::string_view mode = graphics ? *graphics : (s["enhanced"] == true ? "enhanced" : "vanilla_plus");
  // The mode is split in two: ray tracing is switched on and the rest counts as "enhanced". The
  // other modes leave `ray_tracing` as the lines set it.
  if (mode == "enhanced_plus") {
    s["ray_tracing"] = true;
    mode = "enhanced";
  }
  s["graphics"] = mode;
  // Brings the old flag in line with the final mode. It must follow the choice of `mode`, which
  // may have been read from this same flag.
  s["enhanced"] = mode == "enhanced";

  // Migrations of older file versions; a file without a version line is old.
  if (version <= 1 && s["boarding"] == "pay") s["boarding"] = "auto";
  // Applies to version 3 alone; files of version 2 or 4 keep "enhanced".
  if (version == 3 && s["passenger_animation"] == "enhanced") s["passenger_animation"] = "original";
  return std::move(s).object();
}

RouteArrows route_arrows_from_text(std::string_view text) {
  std::optional<bool> dynamic;
  std::optional<bool> map;
  std::optional<bool> both;
  SettingsLines lines(text);
  for (std::string_view line; lines.next(line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = ruvo_cfg::trim(line.substr(0, eq));
    const bool on = read_flag(ruvo_cfg::trim(line.substr(eq + 1)));
    if (ruvo_cfg::equals_ascii_nocase(key, "nav_dynamic_arrows")) dynamic = on;
    if (ruvo_cfg::equals_ascii_nocase(key, "nav_map_arrows")) map = on;
    if (ruvo_cfg::equals_ascii_nocase(key, "nav_arrows")) both = on;
  }
  // A key for one kind of arrow beats the common `nav_arrows`, whatever their order. With
  // `nav_arrows=1` and `nav_map_arrows=0` the result is dynamic on, map off.
  return {dynamic.value_or(both.value_or(false)), map.value_or(both.value_or(false))};
}

std::string_view head_tracking_source(std::string_view value) {
  const std::string v = ascii_lower(ruvo_cfg::trim(value));
  if (v == "opentrack" || v == "udp") return "opentrack";
  if (v == "tobii") return "tobii";
  return "auto";
}

double head_tracking_value(std::string_view key, std::optional<double> number) {
  // Rounds to steps of 0.05: 0.33 * 20 = 6.6, rounded to 7, gives 0.35. A number outside 0 to 1 is
  // not clamped but replaced by the default of its key.
  if (number && std::isfinite(*number) && *number >= 0 && *number <= 1) return std::round(*number * 20) / 20;
  return key == "head_tracking_smoothing" ? 0.5 : 0.1;
}

nlohmann::json weight_value(std::string_view key, std::string_view value) {
  const bool kg = key == "passenger_weight_kg";
  const auto n = read_number(value);
  // read_number accepts "inf" and "nan", so finiteness is tested separately. Such values give the
  // default, whereas a finite 250 kg is clamped to 200.
  if (!n || !std::isfinite(*n)) return kg ? 75.0 : 0.0;
  return kg ? settings_keys::clamp_to(*n, 20.0, 200.0) : settings_keys::clamp_to(*n, 0.0, 50.0);
}

}  // namespace ruvo_launcher_lib
