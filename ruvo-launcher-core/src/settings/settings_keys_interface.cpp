// Keys of the game's interface, the navigator, the launcher itself and its
// online side.
#include <algorithm>

#include "ruvo_cfg/lang.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"
#include "ruvo_launcher_lib/settings/settings_words.hpp"
#include "settings/settings_keys.hpp"

namespace ruvo_launcher_lib::settings_keys {

namespace {

// Only the word that departs from the fallback is listed; "simple" comes from the table row, as
// "stable" does for the list below.
constexpr std::string_view kPhotoModes[] = {"advanced"};
constexpr std::string_view kUpdateChannels[] = {"beta"};
// The table row repeats this number as a plain int, because def() has no 64-bit overload and a
// call with this constant would be ambiguous. Change both together.
constexpr std::int64_t kDefaultCockpitPort = 8642;

void write_ui_theme(const Params&, const json* m, const json&, std::string& out) {
  // Just "light", in upper or lower case, selects the light theme. A missing member, another word
  // or a member that is not text gives "dark".
  out += ruvo_cfg::equals_ascii_nocase(member_text(m, ""), "light") ? "light" : "dark";
}

// Deletes line breaks where line_text puts blanks, so "a\nb" becomes "ab". Blanks stay, at the
// ends too. The result is an own string, since the view's text cannot be changed.
std::string without_line_breaks(std::string_view text) {
  std::string s(text);
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
  return s;
}

void write_ui_theme_pack(const Params&, const json* m, const json&, std::string& out) {
  const std::string_view t = member_text(m, "");
  // Trimming serves only the test for blank text. A name that passes is written with its outer
  // blanks, but without line breaks.
  out += ruvo_cfg::trim(t).empty() ? "kelvara" : without_line_breaks(t);
}

void write_pause_quick_actions(const Params&, const json* m, const json&, std::string& out) {
  // "default" stands in for a missing member or one that is not text. An empty text is a value of
  // its own and is written as empty.
  out += without_line_breaks(member_text(m, "default"));
}

void write_perf_overlay(const Params&, const json* m, const json&, std::string& out) {
  // A missing member goes through the same mapping as a text, as an empty word.
  if (m == nullptr || m->is_string()) {
    out += perf_overlay_mode(member_text(m, ""));
  } else {
    // Flags and numbers are turned into their JSON text first, so true is looked up as "true" and
    // 2 as "2". The replace handler keeps dump from throwing on invalid UTF-8 inside an array or
    // object.
    out += perf_overlay_mode(m->dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

// The old single switch for both kinds of route arrows is each one's fallback.
void write_route_arrow(const Params& p, const json* m, const json& s, std::string& out) {
  const auto old = s.find("nav_arrows");
  // The parameters are copied because p is const and belongs to the shared key table.
  Params fallback = p;
  // Just a real JSON true counts, and the type is tested before get<bool>(), which throws on other
  // types. With nav_arrows true and no nav_map_arrows member, the fallback for nav_map_arrows is
  // true.
  fallback.flag = old != s.end() && old->is_boolean() && old->get<bool>();
  write_flag(fallback, m, s, out);
}

std::optional<json> read_cockpit_port(const Params&, std::string_view v) {
  const auto port = read_unsigned(v, 65535);
  // Port 0 fits the range given to read_unsigned and so needs its own test. "0" and text that
  // gives no port store 8642.
  return port && *port != 0 ? static_cast<std::int64_t>(*port) : kDefaultCockpitPort;
}

void write_cockpit_port(const Params&, const json* m, const json&, std::string& out) {
  std::optional<std::uint64_t> port;
  // JSON integers come in two kinds, signed and unsigned, and is_number_integer() is true for
  // both. The unsigned kind is taken here, and the next test handles the signed kind that code can
  // create from an int.
  if (m != nullptr && m->is_number_unsigned()) port = m->get<std::uint64_t>();
  // The sign is checked before the cast, since -1 would wrap to a huge unsigned value. Numbers
  // with a fraction part, even 9000.0, match neither test and lead to the default port.
  if (m != nullptr && m->is_number_integer() && !m->is_number_unsigned() && m->get<std::int64_t>() >= 0) {
    port = static_cast<std::uint64_t>(m->get<std::int64_t>());
  }
  // The full 64-bit range is allowed here because the next line checks the port limits for numbers
  // and texts alike.
  if (m != nullptr && m->is_string()) port = read_unsigned(ruvo_cfg::trim(m->get_ref<const std::string&>()), UINT64_MAX);
  // " 9000 " is written as 9000, while 0, 70000 and an empty optional give 8642.
  append_integer(out, port && *port >= 1 && *port <= 65535 ? static_cast<std::int64_t>(*port) : kDefaultCockpitPort);
}

// The two halves of a row are independent. ui_theme and the two arrow keys are written but not
// read line by line, while nav_light and discord_app_id are read but not written. perf_overlay
// uses perf_overlay_mode in both directions, with its own writer because the member may be a flag
// or a number.
constexpr KeySpec kInterfaceKeys[] = {
    // Interface.
    {"language", def("ENG"), mapped(ruvo_cfg::lang::language_code), w_mapped(ruvo_cfg::lang::language_code, "ENG")},
    flag_key("machine_translation", false),
    {"ui_scale", def(1.0), bounded(0.5, 2, 1), w_number(1, 0.5, 2)},
    flag_key("ui_scale_window", true),
    {"ui_opacity", def(0.85), free_number(), w_number(0.85)},
    {"ui_theme", def("dark"), not_read(), w_custom(write_ui_theme)},
    {"ui_theme_pack", def("kelvara"), text(), w_custom(write_ui_theme_pack)},
    {"units", def("metric"), mapped(units_setting), w_mapped(units_setting, "metric")},
    flag_key("tooltips", true),
    flag_key("show_fps", false),
    {"perf_overlay", def("off"), mapped(perf_overlay_mode), w_custom(write_perf_overlay)},
    {"perf_size", def(1.0), bounded(0.6, 2, 1), w_number(1, 0.6, 2)},
    flag_key("info_bar", false),
    {"info_size", def(1.0), bounded(0.6, 2, 1), w_number(1, 0.6, 2)},
    {"timetable_size", def(1.0), bounded(0.6, 2, 1), w_number(1, 0.6, 2)},
    flag_key("notes", true),
    flag_key("notes_driving", true),
    flag_key("notes_script", true),
    flag_key("notes_trip", true),
    flag_key("notes_tickets", true),
    flag_key("chat", true),
    {"chat_size", def(1.0), bounded(0.5, 3, 1), w_number(1, 0.5, 3)},
    flag_key("name_tags", true),
    {"photo_mode", def("simple"), word(kPhotoModes, "simple"), w_exact(kPhotoModes, "simple")},
    {"pause_quick_actions", def("default"), text(), w_custom(write_pause_quick_actions)},
    // Navigator; the arrows and the theme come from scans of their own.
    flag_key("navigator", true),
    {"navigator_corner", def("bottom-left"), text(), w_line_text("bottom-left")},
    {"nav_dynamic_arrows", def(false), not_read(), w_custom(write_route_arrow)},
    {"nav_map_arrows", def(false), not_read(), w_custom(write_route_arrow)},
    flag_key("nav_ai", true),
    flag_key("nav_ai_cars", true),
    flag_key("nav_surface", true),
    {"nav_light", def(false), flag(), not_written()},
    flag_key("nav_3d", true),
    flag_key("nav_classic_2d", false),
    flag_key("nav_widget", true),
    {"nav_size", def(1.0), bounded(0.6, 2, 1), w_number(1, 0.6, 2)},
    // Launcher, updates and online.
    flag_key("launcher_rest", true),
    flag_key("disable_plugins", true),
    flag_key("cross_platform_launcher", false),
    flag_key("update_check", true),
    {"update_channel", def("stable"), word(kUpdateChannels, "stable"), w_exact(kUpdateChannels, "stable")},
    flag_key("update_auto", false),
    flag_key("update_notify", true),
    flag_key("presence", true),
    flag_key("hardware_id", true),
    flag_key("discord_status", false),
    flag_key("discord_map", true),
    flag_key("discord_bus", true),
    flag_key("discord_line", true),
    flag_key("discord_stop", true),
    flag_key("discord_players", true),
    flag_key("discord_buttons", true),
    {"discord_app_id", def(""), text(), not_written()},
    flag_key("remote_cockpit", false),
    {"remote_cockpit_port", def(8642), custom(read_cockpit_port), w_custom(write_cockpit_port)},
};

}  // namespace

// The rows are grouped by subject, not sorted; the order by name belongs to all_keys().
std::span<const KeySpec> interface_keys() { return kInterfaceKeys; }

}  // namespace ruvo_launcher_lib::settings_keys
