/*
 * Turns the settings object into the text of the settings file. A header and a version line come
 * first, then one `key=value` line for each listed key that has a writer, in the fixed order of
 * the list. The rules of these keys are looked up once and kept beside the list under the same
 * index. If the caller hands in the old file's text, its lines with unknown keys are appended at
 * the end, so settings this program does not write survive a save.
 */
#include <algorithm>
#include <array>
#include <unordered_set>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"
#include "settings/settings_keys.hpp"

namespace ruvo_launcher_lib {

namespace {

using settings_keys::json;

// The key lines in their fixed order.
constexpr std::string_view kWrittenKeys[] = {
    "msaa", "anisotropy", "ssao", "shadows", "shadow_size", "navigator", "ui_opacity", "navigator_corner",
    "boarding", "detail_textures", "exact_fare", "enhanced", "graphics", "fullscreen", "vsync", "volume",
    "drive_keys", "render_scale", "view_distance", "language", "video_memory", "texture_compression", "chat",
    "tooltips", "name_tags", "show_fps", "clouds", "pax_density", "vol_ai", "vol_scenery", "mirror_size",
    "doppler", "driver", "max_fps", "min_obj_size", "max_obj_dist", "ui_theme", "maintenance",
    "ai_unsched_factor", "ai_reaction", "ai_max_scheduled", "ai_max_parked", "ai_max_humans",
    "parked_buses_drawn", "use_real_time", "use_real_date", "use_real_year", "collision_vehicles",
    "collision_objects", "collision_pedestrians", "realistic_road_physics", "head_movement",
    "driverview_smooth", "hands_in_cab", "driver_like_ruvo", "alt_view", "precision_zoom",
    "nav_dynamic_arrows", "nav_map_arrows", "pax_voices", "nav_ai", "nav_ai_cars", "nav_surface", "nav_3d",
    "nav_classic_2d", "nav_widget", "nav_size", "get_up", "time_speed", "machine_translation",
    "shadow_casters", "shadow_blobs", "lamp_shadows", "ctrl_deadzone", "update_check", "update_auto",
    "update_notify", "presence", "hardware_id", "reflections", "mouse_sens", "mouse_pedal_strength",
    "graphics_api", "ctrl_off", "steering_linear", "old_steering", "red_steer_spd", "ff_invert", "wheel_range",
    "wheel_lock", "cab_wheel_rotation", "fov", "camera_collision", "pedal_throttle", "pedal_brake", "seat_x",
    "seat_y", "seat_z", "seat_pitch_deg", "steer_look", "head_tracking", "head_tracking_yaw_sens",
    "head_tracking_pitch_sens", "head_tracking_roll_sens", "head_tracking_x_sens", "head_tracking_y_sens",
    "head_tracking_z_sens", "head_tracking_invert_yaw", "head_tracking_invert_pitch",
    "head_tracking_invert_roll", "head_tracking_invert_x", "head_tracking_invert_y", "head_tracking_invert_z",
    "ff_enabled", "brake_hold", "auto_clutch", "momentary_gears", "auto_shift", "led_glow", "led_mips",
    "night_brightness", "ui_scale", "ui_scale_window", "chat_size", "notes", "notes_driving", "notes_script",
    "notes_trip", "notes_tickets", "mouse_steering", "mouse_right_off", "mouse_smooth", "mouse_hold",
    "blinker_cancel", "ff_road_vib", "ff_engine_vib", "ff_fade", "vr", "vr_scale", "vr_head_smoothing_ms",
    "vr_mirror_rate", "vr_desktop_mirror", "discord_status", "discord_map", "discord_bus", "discord_line",
    "discord_stop", "discord_players", "discord_buttons", "remote_cockpit", "remote_cockpit_port",
    "launcher_rest", "cross_platform_launcher", "right_stick_look", "ctrl_deadzone_axes", "pad_steer_linear",
    "ctrl_background", "pad_steer_speed", "pad_deadzone", "pad_buttons", "pad_type", "touch_door_mode",
    "update_channel", "arrows_switch_cams", "disable_plugins", "voice_enabled", "voice_mode", "voice_mic_gain",
    "voice_threshold_db", "voice_input_device", "voice_volume", "voice_volume_nearby", "voice_volume_radio",
    "voice_range", "voice_talker_list", "voice_all_off", "pause_quick_actions", "ui_theme_pack",
    "mouse_pedals", "key_pedal_speed", "touch_pedal_length", "touch_pedal_deadzone", "resolution",
    "gpu_texture_compression", "cloud_quality", "street_light", "rt_gi", "ray_tracing", "light_shadows",
    "cloud_shadows", "light_glow", "volumetric_fog", "rain_quality", "vehicle_smoke", "puddles", "road_glare",
    "traffic_headlights", "mirror_refresh", "mirror_quality", "zoom_hold_amount", "zoom_hold_latch",
    "flashlight_cursor", "software_cursor", "pax_stop_numbers_exact", "others_detail", "look_sens",
    "look_smoothing_ms", "steer_look_angle", "steer_look_response", "head_idle", "head_idle_pace", "time_sync",
    "metar_sync", "metar_station", "pad_steer_smooth", "triple_hud_center", "triple_fov_deg", "triple_screen",
    "triple_span", "triple_width_mm", "triple_distance_mm", "triple_bezel_mm", "info_bar", "perf_overlay",
    "info_size", "timetable_size", "perf_size", "windy_trees", "rain_lights", "detailed_trees", "road_snow",
    "procedural_dirt", "sim_thread", "mx_graphics", "rear_door_boarding", "mirror_hud_every_frame",
    "mirror_shadows", "mirror_particles", "mirror_hud", "sound_maxcount", "standing_chance", "ambient",
    "vol_ambient", "radio_speaker", "radio_hiss", "radio_dropouts", "ai_wait_timed_stops_only", "trip_summary",
    "full_tank", "ibis_auto_stop", "pax_bad_driving", "pax_late_tolerance_min", "pax_free_drive",
    "pax_board_when_stopped", "passenger_connections", "passenger_transfer_percent", "passenger_hailing",
    "passenger_full_bus_reaction", "passenger_mass", "passenger_weight_kg", "passenger_weight_fixed",
    "passenger_weight_spread", "pax_short_rides_stand", "auto_announce", "pax_no_ticket", "pax_entry_doors",
    "triple_left_angle_deg", "triple_right_angle_deg", "triple_eye_height_mm", "photo_mode",
    "passenger_animation", "character_models", "units", "head_tracking_source", "tobii_edges",
    "head_tracking_smoothing", "head_tracking_dead_zone", "upscaler", "upscale_quality", "frame_generation",
    "fsr_quality", "fsr_sharpness", "dlss_sharpness",
};
// Adding or removing a key means changing this number too; the other sizes follow from the list. A
// key lost from the list by accident would no longer get a fresh line, and its old line would be
// carried over instead.
static_assert(std::size(kWrittenKeys) == 283);

// Old lines that must not follow the written ones: lines of written keys (also
// under an old name), and the old keys that the reader would take over the
// values just written (`rt`, `renderer`, `window_size`), which would undo the
// player's change at every save. `texture_memory` and `nav_light` are no longer
// settings of their own.
bool dropped_on_carry_over(const std::string& key) {
  // Built on the first call and then shared. The set holds views, not copies, which works because
  // they all point to string literals that live as long as the program.
  static const std::unordered_set<std::string_view> kDropped = [] {
    std::unordered_set<std::string_view> keys(std::begin(kWrittenKeys), std::end(kWrittenKeys));
    // `version` is not in the list because settings_to_text writes that line itself; without it
    // here, a second version line would be carried over.
    keys.insert({"version", "texture_memory", "nav_light", "rt", "renderer", "window_size"});
    return keys;
  }();
  return kDropped.contains(key);
}

// The keys' rules in the order of the lines, looked up once.
const std::array<const settings_keys::KeySpec*, std::size(kWrittenKeys)>& written_specs() {
  static const auto kSpecs = [] {
    std::array<const settings_keys::KeySpec*, std::size(kWrittenKeys)> specs{};
    // Index i means the same key in both arrays, and settings_to_text relies on that. A name
    // without a rule leaves a null pointer here, which is tested there before use.
    for (std::size_t i = 0; i < specs.size(); ++i) specs[i] = settings_keys::find_key(kWrittenKeys[i]);
    return specs;
  }();
  return kSpecs;
}

// Appends the old lines whose key is not dropped, in their old order and without outer blanks.
// From the three lines `msaa=4`, `# note` and `  foo = 7 ` only `foo = 7` is added. Repeated
// unknown keys are not merged; each of their lines is kept.
void carry_over(std::string_view old_text, std::string& out) {
  SettingsLines lines(old_text);
  std::string_view line;
  while (lines.next(line)) {
    line = ruvo_cfg::trim(line);
    // The trim has to come first: a line of blanks becomes empty and is caught before front() is
    // called, which needs at least one character. Comment lines of the old file are not kept.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const std::size_t eq = line.find('=');
    // The test for npos stands first because substr(0, npos) would take the whole line for a key.
    // Only the first '=' divides the line, so `foo=a=b` has the key `foo` and is carried over
    // whole. A line without '=' is lost.
    if (eq == std::string_view::npos || dropped_on_carry_over(setting_key(line.substr(0, eq)))) continue;
    out += line;
    out += '\n';
  }
}

}  // namespace

std::string settings_to_text(const nlohmann::json& settings, std::optional<std::string_view> old_text) {
  static const json kEmpty = json::object();
  // Anything but an object, such as null or an array, counts as an object without members, so
  // find() below can be used without further tests.
  const json& s = settings.is_object() ? settings : kEmpty;
  std::string out;
  // Only saves reallocations and sets no limit. The carried lines are about as long as the old
  // text at most, so an old text of 3000 bytes reserves 11192.
  out.reserve(8192 + (old_text ? old_text->size() : 0));
  out += kSettingsHeader;
  out += "\nversion=";
  settings_keys::append_integer(out, kSettingsVersion);
  out += '\n';
  const auto& specs = written_specs();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const std::string_view name = kWrittenKeys[i];
    const settings_keys::KeySpec* key = specs[i];
    // A key without a rule or without a write function gets no line at all, not an empty one.
    if (key == nullptr || key->file.write == nullptr) continue;
    const auto member = s.find(name);
    out += name;
    out += '=';
    // The writer appends just the value, as the name, '=' and line end are added here. It is
    // called for an absent setting too, with a null pointer, so the line still appears. The whole
    // object goes along, which lets a writer look at other members.
    key->file.write(key->file.p, member == s.end() ? nullptr : &*member, s, out);
    out += '\n';
  }
  if (old_text) carry_over(*old_text, out);
  return out;
}

}  // namespace ruvo_launcher_lib
