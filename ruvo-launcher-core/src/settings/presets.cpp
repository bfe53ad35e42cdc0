/*
 * Offers two kinds of presets in one shape, a name with a JSON object of settings. The built-in
 * graphics presets come from a table whose rows are widened into full key sets. The others are
 * made from the ".rop" files in the game's option_presets folder, each turned into a patch of the
 * few keys that can be taken over. Nothing is applied or stored here.
 */
#include "ruvo_launcher_lib/settings/presets.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <unicode/unistr.h>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_content/options.hpp"
#include "ruvo_launcher_lib/content/game_lookup.hpp"
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"
#include "ruvo_launcher_lib/settings/settings_words.hpp"

namespace ruvo_launcher_lib {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// One column of the graphics presets; the keys every preset sets alike are
// added by `graphics_preset`.
struct Column {
  const char* name;
  const char* graphics;
  // The one value in which the Ultra row differs from the Max row.
  bool ray_tracing;
  int msaa, anisotropy, shadow_size;
  const char* rain_quality;
  bool trees;  // windy and detailed
  const char* distance;  // view_distance and max_obj_dist
  double min_obj_size;
  int mirror_size;
  const char* mirror_refresh;
  const char* mirror_quality;
  // A text and not a number, since it holds either a factor such as "0.75" or "auto".
  const char* render_scale;
  const char* light_shadows;
  bool extras;  // cloud shadows and light glow
  const char* street_light;
  const char* puddles;
};

// The values are matched to the fields by position, so a new field needs a value at the same place
// in every row. Low must stay the first row: graphics_presets removes keys from the front entry.
constexpr Column kColumns[] = {
    {"Low", "vanilla", false, 1, 2, 512, "low", false, "300", 0.03, 128, "eco", "standard", "0.75", "off", false,
     "off", "off"},
    {"Medium", "vanilla_plus", false, 4, 8, 2048, "high", true, "auto", 0.013, 256, "full", "standard", "auto", "off",
     false, "off", "high"},
    {"High", "enhanced", false, 2, 8, 2048, "high", true, "auto", 0.013, 256, "full", "standard", "auto", "street",
     false, "off", "low"},
    {"Extra", "enhanced", false, 4, 8, 2048, "high", true, "auto", 0.01, 512, "full", "standard", "auto", "street",
     true, "auto", "high"},
    {"Max", "enhanced", false, 4, 16, 4096, "high", true, "2000", 0.005, 512, "full", "enhanced", "auto", "all", true,
     "on", "high"},
    {"Ultra", "enhanced", true, 4, 16, 4096, "high", true, "2000", 0.005, 512, "full", "enhanced", "auto", "all", true,
     "on", "high"},
};

// Some fields feed two keys: the distance sets both view_distance and max_obj_dist, trees sets
// windy_trees and detailed_trees, and extras sets cloud_shadows and light_glow. The constants are
// the values all rows share.
Preset graphics_preset(const Column& c) {
  json s = {
      {"graphics", c.graphics},         {"ray_tracing", c.ray_tracing},
      {"msaa", c.msaa},                 {"anisotropy", c.anisotropy},
      {"shadow_size", c.shadow_size},   {"clouds", true},
      {"rain_quality", c.rain_quality}, {"windy_trees", c.trees},
      {"detailed_trees", c.trees},      {"view_distance", c.distance},
      {"min_obj_size", c.min_obj_size}, {"max_obj_dist", c.distance},
      {"mirror_size", c.mirror_size},   {"mirror_refresh", c.mirror_refresh},
      {"mirror_quality", c.mirror_quality}, {"render_scale", c.render_scale},
      {"detail_textures", true},        {"ssao", true},
      {"shadows", true},                {"reflections", 1.0},
      {"road_glare", 1.0},              {"traffic_headlights", 1.0},
      {"light_shadows", c.light_shadows}, {"cloud_shadows", c.extras},
      {"light_glow", c.extras},         {"volumetric_fog", true},
      {"street_light", c.street_light}, {"puddles", c.puddles},
  };
  return Preset{c.name, std::move(s)};
}

// File names may hold any bytes. The round trip through UTF-16 replaces ill-formed ones with
// U+FFFD, because JSON output throws on invalid UTF-8 by default.
std::string lossy_utf8(const std::string& bytes) {
  std::string out;
  icu::UnicodeString::fromUTF8(bytes).toUTF8String(out);
  return out;
}

// The first three keys and mirror_size are filled in even when the file lacks their lines;
// anisotropy and mirror_refresh appear just when there is something to read.
json option_patch(const ruvo_content::options::Options& o) {
  json s = json::object();
  // A missing or negative limit becomes 0.
  s["max_fps"] = std::max(o.i32("maxfps", 0), 0);
  s["min_obj_size"] = static_cast<double>(o.f32("performance_minobjsize", 0.013F));
  // Stored as text, like the distances of the built-in presets: 899.6 is rounded and gives "900".
  s["max_obj_dist"] =
      decimal_text(saturating_integer(std::round(static_cast<double>(o.f32("performance_maxobjdist", 900.0F)))));
  // The line exactly as read: a blank before the digits makes it no integer.
  if (const auto* lines = o.lines("texfilter"); lines != nullptr && lines->size() >= 2) {
    // The number is on the second line of the entry. A value of 32 is lowered to 16, and a line
    // that is no integer leaves the key out.
    if (auto n = read_integer((*lines)[1])) s["anisotropy"] = std::clamp<std::int64_t>(*n, 1, 16);
  }
  // The file holds an exponent: the default 8 gives 1 << 8 = 256. The clamp keeps the size between
  // 64 and 2048 and the shift within its valid range.
  s["mirror_size"] = 1 << std::clamp(o.i32("performance_refltexsize", 8), 6, 11);
  if (auto line = o.str("performance_realreflexions")) s["mirror_refresh"] = mirror_refresh(*line);
  return s;
}

}  // namespace

json preset_json(const Preset& preset) { return json{{"name", preset.name}, {"settings", preset.settings}}; }

// The presets come in table order, from Low to Ultra.
std::vector<Preset> graphics_presets() {
  std::vector<Preset> presets;
  for (const Column& c : kColumns) presets.push_back(graphics_preset(c));
  // Low keeps whatever the player chose for these three.
  for (const char* key : {"ssao", "shadows", "detail_textures"}) presets.front().settings.erase(key);
  return presets;
}

// Without a known game folder there are no such presets; this is not reported as an error.
std::vector<Preset> option_presets() {
  const auto folder = lookup_game_folder();
  if (!folder) return {};
  return option_presets_in(*folder);
}

std::vector<Preset> option_presets_in(const fs::path& game_folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(game_folder / "option_presets", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string extension = it->path().extension().string();
    // Accepts ".ROP" as well, since the case of ASCII letters is ignored.
    if (ruvo_cfg::equals_ascii_nocase(extension, ".rop")) files.push_back(it->path());
  }
  // A directory walk has no fixed order, so the paths are sorted to keep the list stable. The
  // comparison is by bytes, which puts "Z" before "a".
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  std::vector<Preset> presets;
  for (const fs::path& file : files) {
    const auto options = ruvo_content::options::Options::load(file);
    // A file that can't be loaded is skipped, and the others are still offered.
    if (!options) continue;
    presets.push_back(Preset{lossy_utf8(file.stem().string()), option_patch(*options)});
  }
  return presets;
}

}  // namespace ruvo_launcher_lib
