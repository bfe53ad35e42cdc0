// Keys of the picture and the display: graphics mode, anti-aliasing and
// upscaling, shadows, light, weather effects, window, distances, mirrors, memory.
#include <cmath>

#include "ruvo_cfg/upscaler_files.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"
#include "ruvo_launcher_lib/settings/settings_words.hpp"
#include "settings/settings_keys.hpp"

namespace ruvo_launcher_lib::settings_keys {

namespace {

// Unlike the two lists below, this one also contains its fallback word, "quality".
constexpr std::string_view kFsrQualities[] = {"ultra", "quality", "balanced", "performance", "auto", "custom"};
// The fallback "all" is given in the table row, not here; the same holds for "auto" and the list
// below.
constexpr std::string_view kShadowCasters[] = {"ruvo"};
constexpr std::string_view kGraphicsApis[] = {"vulkan", "dx12", "dx11", "gl", "angle"};

// Gives the writers of graphics, enhanced and ray_tracing one common answer, so their three lines
// cannot disagree. It looks in the whole settings object because two of those writers belong to
// other keys.
std::string_view graphics_word(const json& settings) {
  const auto it = settings.find("graphics");
  // The end iterator must not be dereferenced, so a missing key is passed as null. Then, as for a
  // member that is not text, "vanilla_plus" goes through graphics_mode.
  return graphics_mode(member_text(it == settings.end() ? nullptr : &*it, "vanilla_plus"));
}

void write_graphics(const Params&, const json*, const json& s, std::string& out) {
  const std::string_view word = graphics_word(s);
  // The file has no word for the ray tracing variant; the ray_tracing line carries that part. A
  // member "enhanced_plus" is thus written as graphics "enhanced", enhanced 1 and ray_tracing 1.
  out += word == "enhanced_plus" ? "enhanced" : word;
}

// Kept for old files and readers: the mode as a flag.
void write_enhanced(const Params&, const json*, const json& s, std::string& out) {
  const std::string_view word = graphics_word(s);
  // The key's own member is ignored, so a stale flag in the object cannot contradict the mode. The
  // || binds tighter than the ?:, so one character is appended.
  out += word == "enhanced" || word == "enhanced_plus" ? '1' : '0';
}

// "enhanced_plus" is the enhanced mode with ray tracing, whatever the flag says.
void write_ray_tracing(const Params& p, const json* m, const json& s, std::string& out) {
  if (graphics_word(s) == "enhanced_plus") {
    out += '1';
  } else {
    // In the other modes the flag's own member counts, with the false from the table row as
    // fallback.
    write_flag(p, m, s, out);
  }
}

std::optional<json> read_reflections(const Params&, std::string_view v) {
  const auto n = read_number(v);
  // The number is tried first so that part strengths survive: "0.4" stays 0.4 and "2" becomes 1.
  // Flag words, NaN and infinity fall through to read_flag, which can give only full or no
  // reflections.
  if (n && std::isfinite(*n)) return clamp_to(*n, 0.0, 1.0);
  return read_flag(v) ? 1.0 : 0.0;
}

void write_reflections(const Params&, const json* m, const json&, std::string& out) {
  // Full reflections are the starting value, kept for a missing member or a text.
  double v = 1;
  if (m != nullptr && m->is_number()) v = m->get<double>();
  // JSON booleans do not count as numbers, so this and the line above never both apply. An object
  // that still holds a flag is written as 1 or 0.
  if (m != nullptr && m->is_boolean()) v = m->get<bool>() ? 1 : 0;
  out += plain_number_text(clamp_to(v, 0.0, 1.0));
}

std::optional<json> read_resolution(const Params&, std::string_view v) { return resolution_text(v); }

void write_resolution(const Params&, const json* m, const json&, std::string& out) {
  // Reader and writer share resolution_text, and even the "auto" of a missing member passes
  // through it.
  out += resolution_text(member_text(m, "auto"));
}

// Distances are stored as text because their keys can also hold "auto". std::round takes halves
// away from zero, so 1500.5 gives "1501".
std::string rounded_text(double v) {
  std::string out;
  append_integer(out, saturating_integer(std::round(v)));
  return out;
}

std::optional<json> read_view_distance(const Params&, std::string_view v) {
  const auto n = read_number(v);
  // Zero, negative numbers and NaN all fail the > 0 test and give "auto".
  return n && *n > 0 ? rounded_text(*n) : "auto";
}

std::optional<json> read_max_obj_dist(const Params&, std::string_view v) {
  const auto n = read_number(v);
  // Unlike the view distance, zero and negative numbers are kept here: "0" stays "0" and only text
  // without a number gives "auto".
  return n ? rounded_text(*n) : "auto";
}

// A distance that the page sent as a text must still read as a number.
void write_distance(const Params& p, const json* m, const json&, std::string& out) {
  // The flag is a switch here and not a fallback. It is true for view_distance and false for
  // max_obj_dist, so a member 0 is written as "auto" for the first and as a number for the second.
  const bool positive_only = p.flag;
  if (m != nullptr && m->is_number()) {
    out += !positive_only || m->get<double>() > 0 ? json_number_text(*m) : "auto";
    return;
  }
  if (m != nullptr && m->is_string()) {
    const std::string_view t = ruvo_cfg::trim(m->get_ref<const std::string&>());
    const auto n = read_number(t);
    if (n && (!positive_only || *n > 0)) {
      // The trimmed text itself is written, not the number read from it, so " 1500.5 " gives
      // 1500.5 without rounding. The view stays valid because it points into the member's own
      // string.
      out += t;
      return;
    }
  }
  // Reached by a missing member, by other JSON types and by text that is no number or fails the
  // positive test.
  out += "auto";
}

void write_render_scale(const Params&, const json* m, const json&, std::string& out) {
  if (m != nullptr && m->is_number()) {
    // A number is written without a range check or rounding.
    out += json_number_text(*m);
    return;
  }
  // Line breaks would split the line and plant further settings in the file.
  const std::string t = m != nullptr && m->is_string() ? line_text(m->get_ref<const std::string&>()) : "";
  // line_text trims, so a text of blanks ends up empty and is written as "auto" instead of leaving
  // the line without a value.
  out += t.empty() ? "auto" : t;
}

// Zero is let through before the clamp, which would otherwise raise it to 64. 32 gives 64 and 4000
// gives 2048. The table hands this to both the reading and the writing rule.
std::int64_t mirror_size_limit(std::int64_t v) { return v == 0 ? 0 : clamp_to(v, std::int64_t{64}, std::int64_t{2048}); }

std::optional<json> read_video_memory(const Params&, std::string_view v) {
  const auto n = read_number(v);
  // Storing nothing differs from storing 0: a line without a number leaves the key as it was
  // before that line.
  if (!n) return std::nullopt;
  // The floor of 0 also takes in NaN and negative numbers, so -5 is stored as 0.
  return whole_number(*n, 0);
}

std::optional<json> read_gpu_texture_compression(const Params&, std::string_view v) {
  const std::string w = ascii_lower(v);
  // Works by exclusion: whatever is not one of these five words turns the key on, an empty or
  // unknown word included. Case does not matter, so "OFF" turns it off.
  return !(w == "0" || w == "false" || w == "no" || w == "off" || w == "disabled");
}

// The default, the reader's fallback and the writer's fallback are separate values and may differ.
// msaa holds 4 when no line names it, its reading rule falls back to 0 and its writing rule to 4.
// lamp_shadows and rain_lights have no default at all, yet their writers fall back to true.
constexpr KeySpec kGraphicsKeys[] = {
    // The graphics mode; the reader settles `graphics` after the last line.
    {"graphics", def("vanilla_plus"), not_read(), w_custom(write_graphics)},
    {"enhanced", def(false), flag(), w_custom(write_enhanced)},
    {"ray_tracing", def(false), flag(), w_custom(write_ray_tracing, flag_param(false))},
    flag_key("rt_gi", false),
    // Anti-aliasing and upscaling.
    {"msaa", def(4), integer(0), w_integer(4)},
    {"upscaler", def("default"), mapped(upscaler_word), w_mapped(upscaler_word, "")},
    {"upscale_quality", def("quality"), mapped(ruvo_cfg::upscaler_files::quality_word),
     w_mapped(ruvo_cfg::upscaler_files::quality_word, "")},
    {"frame_generation", def("off"), mapped(ruvo_cfg::upscaler_files::frame_generation_word),
     w_mapped(ruvo_cfg::upscaler_files::frame_generation_word, "")},
    {"fsr_quality", def("quality"), word(kFsrQualities, "quality"), w_exact(kFsrQualities, "quality")},
    {"fsr_sharpness", def(0.8), bounded(0, 1, 0.8), w_number(0.8, 0, 1)},
    {"dlss_sharpness", def(0.25), bounded(0, 1, 0.25), w_number(0.25, 0, 1)},
    {"render_scale", def("auto"), text(), w_custom(write_render_scale)},
    {"anisotropy", def(8), integer(8, 1, 16), w_integer(8)},
    // Shadows, light and effects.
    {"shadow_size", def(2048), integer(0), w_integer(2048)},
    flag_key("ssao", true),
    flag_key("shadows", true),
    {"shadow_casters", def("all"), word(kShadowCasters, "all"), w_exact(kShadowCasters, "all")},
    flag_key("detail_textures", true),
    {"night_brightness", def(0.0), bounded(0, 3, 0), w_number(0, 0, 3)},
    {"led_glow", def(6), integer(6, 0, 15), w_integer(6, 0, 15)},
    {"led_mips", def(1.3), bounded(0, 4, 1.3), w_number(1.3, 0, 4)},
    flag_key("shadow_blobs", true),
    {"lamp_shadows", no_default(), flag(), w_flag(true)},
    {"reflections", def(1.0), custom(read_reflections), w_custom(write_reflections)},
    {"road_glare", def(1.0), bounded(0, 2, 1), w_number(1, 0, 2)},
    {"traffic_headlights", def(1.0), bounded(0, 2, 1), w_number(1, 0, 2)},
    flag_key("clouds", true),
    {"cloud_quality", def("high"), mapped(cloud_quality), w_mapped(cloud_quality, "high")},
    {"street_light", def("off"), mapped(street_light), w_mapped(street_light, "off")},
    {"light_shadows", def("off"), mapped(light_shadows), w_mapped(light_shadows, "off")},
    flag_key("cloud_shadows", false),
    flag_key("light_glow", false),
    flag_key("volumetric_fog", true),
    {"rain_quality", def("high"), mapped(rain_quality), w_mapped(rain_quality, "high")},
    {"rain_lights", no_default(), flag(), w_flag(true)},
    {"vehicle_smoke", def("all"), mapped(vehicle_smoke), w_mapped(vehicle_smoke, "all")},
    {"puddles", def("high"), mapped(puddles), w_mapped(puddles, "high")},
    flag_key("windy_trees", true),
    flag_key("detailed_trees", true),
    flag_key("procedural_dirt", true),
    flag_key("road_snow", false),
    // Display, distances, mirrors and memory.
    flag_key("fullscreen", false),
    {"resolution", def("auto"), custom(read_resolution), w_custom(write_resolution)},
    flag_key("vsync", true),
    flag_key("sim_thread", false),
    {"max_fps", def(0), whole(0), w_integer(0, 0)},
    {"graphics_api", def("auto"), word(kGraphicsApis, "auto"), w_exact(kGraphicsApis, "auto")},
    flag_key("mx_graphics", false),
    {"view_distance", def("auto"), custom(read_view_distance), w_custom(write_distance, flag_param(true))},
    {"max_obj_dist", def("auto"), custom(read_max_obj_dist), w_custom(write_distance, flag_param(false))},
    {"min_obj_size", def(0.013), free_number(), w_number(0.013)},
    {"mirror_size", def(256), integer(256, kMinInt, kMaxInt, mirror_size_limit),
     w_integer(256, kMinInt, kMaxInt, mirror_size_limit)},
    {"mirror_refresh", def("full"), mapped(mirror_refresh), w_mapped(mirror_refresh, "full")},
    {"mirror_quality", def("standard"), mapped(mirror_quality), w_mapped(mirror_quality, "standard")},
    flag_key("mirror_hud_every_frame", false),
    flag_key("mirror_shadows", false),
    flag_key("mirror_particles", false),
    {"video_memory", def(0), custom(read_video_memory), w_integer(0, 0)},
    flag_key("texture_compression", true),
    {"gpu_texture_compression", def(true), custom(read_gpu_texture_compression), w_flag(true)},
};

}  // namespace

// The array has static storage, so the span and the names in it stay valid for the whole run.
std::span<const KeySpec> graphics_keys() { return kGraphicsKeys; }

}  // namespace ruvo_launcher_lib::settings_keys
