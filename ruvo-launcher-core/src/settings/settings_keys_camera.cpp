// Keys of the driver's view, head tracking, three-screen projection and the headset.
#include <algorithm>
#include <cmath>

#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"
#include "settings/settings_keys.hpp"

namespace ruvo_launcher_lib::settings_keys {

namespace {

// Fields of view below 20 degrees mean the default view.
std::optional<json> read_fov(const Params&, std::string_view v) {
  const auto n = read_number(v);
  // No readable number and values under 20 both store 0, so "15" gives 0 while "20" stays 20. A
  // NaN fails this comparison and goes on to the next line.
  if (!n || *n < 20) return 0.0;
  // std::min(NaN, 120.0) would hand back the NaN, because 120 < NaN is false, so NaN is turned
  // into the upper limit by hand. 150 and positive infinity reach 120 through std::min.
  return std::isnan(*n) ? 120.0 : std::min(*n, 120.0);
}

// Differs from read_fov on values that are not finite: NaN and positive infinity store 0 here, but
// 120 there. Finite values follow the same steps: 15 gives 0, 90 stays 90 and 150 gives 120.
std::optional<json> read_triple_fov(const Params&, std::string_view v) {
  const auto n = read_number(v);
  if (!n || !std::isfinite(*n) || *n < 20) return 0.0;
  return std::min(*n, 120.0);
}

// Applies the reader's limits again to the object's member, which can hold a number that never
// passed through read_triple_fov. A plain range from 0 to 120 would let 12 through, so the gap
// between 0 and 20 needs its own step.
void write_triple_fov(const Params&, const json* m, const json&, std::string& out) {
  // The type is tested first because get<double>() throws on a text member. A missing member, a
  // text or a flag counts as 0.
  double v = m != nullptr && m->is_number() ? m->get<double>() : 0.0;
  if (v < 20) v = 0;
  if (v > 120) v = 120;
  out += plain_number_text(v);
}

std::optional<json> read_mirror_hud(const Params&, std::string_view v) {
  // Two limits follow one another: read_unsigned is given 255 as its maximum, then std::min lowers
  // the result to 7. A 9 becomes 7, and a value that gives no number becomes 0. std::min needs
  // both arguments in one type, hence the named std::uint64_t.
  return static_cast<std::int64_t>(std::min<std::uint64_t>(read_unsigned(v, 255).value_or(0), 7));
}

// The key itself sits in `text`: the converter's fallback depends on it.
std::optional<json> read_head_tracking(const Params& p, std::string_view v) {
  // The optional is passed on as it is, so head_tracking_value decides what a missing number means
  // for the key named in p.text.
  return head_tracking_value(p.text, read_number(v));
}

void write_head_tracking(const Params& p, const json* m, const json&, std::string& out) {
  // An empty optional marks a missing member or one that is not a number. Passing 0 instead would
  // look the same as a member that really holds 0.
  const std::optional<double> n = m != nullptr && m->is_number() ? std::optional(m->get<double>()) : std::nullopt;
  // The reader calls the same converter with the same key name, so both directions follow one set
  // of limits. The name in p.text must therefore match in the two halves of a table row.
  out += plain_number_text(head_tracking_value(p.text, n));
}

// Headset values from the page may come as text; read as written, not trimmed.
void write_headset_number(const Params& p, const json* m, const json&, std::string& out) {
  // Stays empty for a missing member, for a flag and for text that is not a number; the last line
  // then uses the default in p.d.
  std::optional<double> v;
  if (m != nullptr && m->is_number()) v = m->get<double>();
  if (m != nullptr && m->is_string()) v = read_number(m->get_ref<const std::string&>());
  // The finite test comes before the clamp because clamp_to leaves NaN unchanged and would move
  // infinity to a limit instead of the default. For vr_scale, 0.3 is written as 0.5, the text
  // "0.8" as 0.8 and a flag as 0.65.
  out += plain_number_text(clamp_to(v && std::isfinite(*v) ? *v : p.d, p.lo, p.hi));
}

// Takes the default first, like w_number, while number_range takes it last. The three arguments
// share one type, so a wrong order would compile without a word.
constexpr FileRule w_headset(double d, double lo, double hi) {
  return w_custom(write_headset_number, number_range(lo, hi, d));
}

// Each row gives the name, the default, the reading rule and the writing rule, in the order of
// KeySpec's members. The limits stand in both rules and have to be changed together. The two head
// tracking rows with text_param repeat their own name, since the converter picks its behaviour by
// it.
constexpr KeySpec kCameraKeys[] = {
    // Driver's view.
    {"seat_x", def(0.0), clamped(-1.5, 1.5, 0), w_number(0, -1.5, 1.5)},
    {"seat_y", def(0.0), clamped(-1.5, 1.5, 0), w_number(0, -1.5, 1.5)},
    {"seat_z", def(0.0), clamped(-1.5, 1.5, 0), w_number(0, -1.5, 1.5)},
    {"seat_pitch_deg", def(0.0), bounded(-45, 45, 0), w_number(0, -45, 45)},
    {"fov", def(0.0), custom(read_fov), w_number(0, 0, 120)},
    {"look_sens", def(1.0), bounded(0.1, 2, 1), w_number(1, 0.1, 2)},
    flag_key("right_stick_look", true),
    {"look_smoothing_ms", def(0.0), bounded(0, 200, 0), w_number(0, 0, 200)},
    {"head_idle", def(0.0), bounded(0, 1, 0), w_number(0, 0, 1)},
    {"head_idle_pace", def(1.0), bounded(0.5, 2, 1), w_number(1, 0.5, 2)},
    flag_key("steer_look", false),
    {"steer_look_angle", def(30.0), bounded(0, 60, 30), w_number(30, 0, 60)},
    {"steer_look_response", def(0.25), bounded(0.05, 1, 0.25), w_number(0.25, 0.05, 1)},
    flag_key("head_movement", true),
    flag_key("driverview_smooth", true),
    flag_key("hands_in_cab", false),
    flag_key("driver_like_ruvo", false),
    flag_key("alt_view", true),
    {"mirror_hud", def(0), custom(read_mirror_hud), w_integer(0, 0, 7)},
    flag_key("precision_zoom", false),
    {"zoom_hold_amount", def(0.5), bounded(0.15, 1, 0.5), w_number(0.5, 0.15, 1)},
    flag_key("zoom_hold_latch", false),
    flag_key("others_detail", false),
    flag_key("flashlight_cursor", false),
    flag_key("software_cursor", false),
    // Outside views and head tracking.
    flag_key("camera_collision", true),
    flag_key("driver", true),
    flag_key("head_tracking", false),
    {"head_tracking_source", def("auto"), mapped(head_tracking_source), w_mapped(head_tracking_source, "auto")},
    flag_key("tobii_edges", false),
    {"head_tracking_smoothing", def(0.5), custom(read_head_tracking, text_param("head_tracking_smoothing")),
     w_custom(write_head_tracking, text_param("head_tracking_smoothing"))},
    {"head_tracking_dead_zone", def(0.1), custom(read_head_tracking, text_param("head_tracking_dead_zone")),
     w_custom(write_head_tracking, text_param("head_tracking_dead_zone"))},
    {"head_tracking_yaw_sens", def(100.0), bounded(0, 100, 100), w_number(100, 0, 100)},
    {"head_tracking_pitch_sens", def(100.0), bounded(0, 100, 100), w_number(100, 0, 100)},
    {"head_tracking_roll_sens", def(100.0), bounded(0, 100, 100), w_number(100, 0, 100)},
    {"head_tracking_x_sens", def(100.0), bounded(0, 100, 100), w_number(100, 0, 100)},
    {"head_tracking_y_sens", def(100.0), bounded(0, 100, 100), w_number(100, 0, 100)},
    {"head_tracking_z_sens", def(100.0), bounded(0, 100, 100), w_number(100, 0, 100)},
    flag_key("head_tracking_invert_yaw", false),
    flag_key("head_tracking_invert_pitch", false),
    flag_key("head_tracking_invert_roll", false),
    flag_key("head_tracking_invert_x", false),
    flag_key("head_tracking_invert_y", false),
    flag_key("head_tracking_invert_z", false),
    // Three screens and headset.
    flag_key("triple_screen", false),
    flag_key("triple_span", true),
    flag_key("triple_hud_center", true),
    {"triple_fov_deg", def(0.0), custom(read_triple_fov), w_custom(write_triple_fov)},
    {"triple_width_mm", def(600), bounded(200, 2000, 600), w_number(600, 200, 2000)},
    {"triple_distance_mm", def(650), bounded(200, 3000, 650), w_number(650, 200, 3000)},
    {"triple_bezel_mm", def(0), bounded(0, 100, 0), w_number(0, 0, 100)},
    {"triple_left_angle_deg", def(45), bounded(0, 90, 45), w_number(45, 0, 90)},
    {"triple_right_angle_deg", def(45), bounded(0, 90, 45), w_number(45, 0, 90)},
    {"triple_eye_height_mm", def(0), bounded(-500, 500, 0), w_number(0, -500, 500)},
    flag_key("vr", false),
    {"vr_scale", def(0.65), bounded(0.5, 1, 0.65), w_headset(0.65, 0.5, 1)},
    {"vr_head_smoothing_ms", def(0), cut(0, 30, 0), w_headset(0, 0, 30)},
    {"vr_mirror_rate", def(16), cut(-1, 360, 16), w_headset(16, -1, 360)},
    flag_key("vr_desktop_mirror", true),
};

}  // namespace

// The span points into the constexpr array, which lives as long as the program, so callers may
// keep it. Its length follows the array when a row is added.
std::span<const KeySpec> camera_keys() { return kCameraKeys; }

}  // namespace ruvo_launcher_lib::settings_keys
