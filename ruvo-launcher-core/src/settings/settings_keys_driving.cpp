// Keys of driving with keyboard, mouse, touch screen, wheel, pedals and gamepad,
// and of force feedback.
#include <algorithm>
#include <cmath>

#include "ruvo_launcher_lib/settings/settings_syntax.hpp"
#include "settings/settings_keys.hpp"

namespace ruvo_launcher_lib::settings_keys {

namespace {

// "standard" is not listed because the table passes it to the rules separately, as the fallback.
// The rules keep a span into this array, so it must have static storage.
constexpr std::string_view kTouchDoorModes[] = {"direct"};
constexpr std::string_view kPadTypes[] = {"xbox", "ps4", "ps5"};

// A lock below 45 degrees means off.
std::optional<json> read_wheel_lock(const Params&, std::string_view v) {
  const auto n = read_number(v);
  // A lock of 30 is stored as 0 and one of 45 as 45. NaN is not below 45 and passes this test.
  if (!n || *n < 45) return 0.0;
  // NaN is caught by hand because std::min would return it unchanged; it ends at 2880, as 5000
  // does.
  return std::isnan(*n) ? 2880.0 : std::min(*n, 2880.0);
}

// Leaves a gap between off and the smallest rotation: 89 and below give 0, 90 to 179 give 180, and
// 2000 gives 1800. The reader calls it directly and the writer gets it as its limit, so both keep
// to the same values.
std::int64_t cab_wheel_limit(std::int64_t v) {
  return v <= 89 ? 0 : clamp_to(v, std::int64_t{180}, std::int64_t{1800});
}

std::optional<json> read_cab_wheel_rotation(const Params&, std::string_view v) {
  const auto n = read_number(v);
  // The test runs before rounding: 89.6 would round to 90 and then be raised to 180, but here it
  // gives 0. It also keeps NaN and infinity away from the conversion to an integer.
  if (!n || !std::isfinite(*n) || *n < 90) return 0;
  // 900.4 becomes 900, 120 becomes 180 and 3000 becomes 1800.
  return cab_wheel_limit(saturating_integer(std::round(*n)));
}

// Controller names are joined by "|"; a line break must not reach the file.
void write_ctrl_off(const Params&, const json* m, const json&, std::string& out) {
  // A copy is needed because member_text returns a read-only view. line_text would also trim,
  // while this keeps blanks at both ends of the names. Each break character becomes one blank, so
  // a "\r\n" pair leaves two.
  std::string t(member_text(m, ""));
  std::replace_if(t.begin(), t.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  out += t;
}

// Drops the parameters so that line_text fits the ReadFn signature. The value is stored already
// trimmed and on one line, the form that w_line_text is meant to write.
std::optional<json> read_line_text(const Params&, std::string_view v) { return line_text(v); }

// Keys with no_default(), such as ctrl_deadzone, are absent until a line names them, though their
// writers still have a fallback. cab_wheel_rotation passes the full integer range on purpose: the
// limit runs after the range, so a range from 180 to 1800 would turn the off value 0 into 180
// before cab_wheel_limit saw it.
constexpr KeySpec kDrivingKeys[] = {
    // Touch screen, keyboard and mouse.
    {"touch_door_mode", def("standard"), word(kTouchDoorModes, "standard"), w_exact(kTouchDoorModes, "standard")},
    {"touch_pedal_length", def(1.0), clamped(0.8, 1.6, 1), w_number(1, 0.8, 1.6)},
    {"touch_pedal_deadzone", def(0.15), clamped(0, 0.4, 0.15), w_number(0.15, 0, 0.4)},
    {"drive_keys", def("simple"), text(), w_line_text("simple")},
    flag_key("steering_linear", false),
    flag_key("old_steering", false),
    flag_key("red_steer_spd", false),
    flag_key("mouse_steering", false),
    {"mouse_sens", def(1.0), clamped(0.1, 3, 1), w_number(1, 0.1, 3)},
    {"mouse_pedal_strength", no_default(), bounded(0.25, 4, 1), w_number(1, 0.25, 4)},
    flag_key("mouse_smooth", true),
    flag_key("mouse_pedals", true),
    flag_key("mouse_hold", true),
    flag_key("mouse_right_off", false),
    flag_key("blinker_cancel", true),
    flag_key("brake_hold", true),
    {"key_pedal_speed", def(1.0), clamped(0.25, 2, 1), w_number(1, 0.25, 2)},
    flag_key("auto_clutch", true),
    flag_key("auto_shift", false),
    // Wheel, pedals and gamepad.
    {"wheel_range", def(900.0), clamped(90, 2880, 900), w_number(900, 90, 2880)},
    {"wheel_lock", def(0.0), custom(read_wheel_lock), w_number(0, 0, 2880)},
    {"cab_wheel_rotation", def(0), custom(read_cab_wheel_rotation), w_integer(0, kMinInt, kMaxInt, cab_wheel_limit)},
    {"pedal_throttle", def(1.0), clamped(0.25, 4, 1), w_number(1, 0.25, 4)},
    {"pedal_brake", def(1.0), clamped(0.25, 4, 1), w_number(1, 0.25, 4)},
    flag_key("momentary_gears", false),
    flag_key("arrows_switch_cams", true),
    flag_key("ctrl_background", false),
    {"ctrl_off", def(""), text(), w_custom(write_ctrl_off)},
    {"ctrl_deadzone", no_default(), clamped(0, 0.3, 0), w_number(0, 0, 0.3)},
    {"ctrl_deadzone_axes", def(""), custom(read_line_text), w_line_text("")},
    {"pad_type", def("auto"), word(kPadTypes, "auto"), w_exact(kPadTypes, "auto")},
    flag_key("pad_buttons", true),
    {"pad_steer_speed", def(2.0), bounded(0.8, 5, 2), w_number(2, 0.8, 5)},
    {"pad_steer_smooth", def(120.0), bounded(0, 300, 120), w_number(120, 0, 300)},
    {"pad_deadzone", def(0.08), bounded(0, 0.4, 0.08), w_number(0.08, 0, 0.4)},
    flag_key("pad_steer_linear", false),
    flag_key("ff_enabled", true),
    flag_key("ff_invert", false),
    {"ff_road_vib", def(1.0), clamped(0, 4, 1), w_number(1, 0, 4)},
    {"ff_engine_vib", def(1.0), clamped(0, 4, 1), w_number(1, 0, 4)},
    {"ff_fade", def(0.28), clamped(0, 1.5, 0.28), w_number(0.28, 0, 1.5)},
};

}  // namespace

std::span<const KeySpec> driving_keys() { return kDrivingKeys; }

}  // namespace ruvo_launcher_lib::settings_keys
