// Keys of sound and voice chat, passengers, AI traffic and the simulation.
#include <algorithm>
#include <cmath>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"
#include "ruvo_launcher_lib/settings/settings_words.hpp"
#include "settings/settings_keys.hpp"

namespace ruvo_launcher_lib::settings_keys {

namespace {

constexpr std::string_view kPaxVoices[] = {"off", "tickets"};
constexpr std::string_view kVoiceModes[] = {"open"};
constexpr std::string_view kPassengerAnimations[] = {"enhanced"};
constexpr std::string_view kCharacterModels[] = {"improved"};

// The largest density a line keeps as it is; above it a value reads as percent.
constexpr double kMaxPlainDensity = 5;

// Unreadable text gives 1.0. Otherwise "70" becomes 70 / 100 = 0.7, while "5" stays 5 because the
// limit itself still counts as plain. A NaN fails the comparison and so is passed on undivided.
std::optional<json> read_pax_density(const Params&, std::string_view v) {
  const auto n = read_number(v);
  if (!n) return 1.0;
  return float_json(*n > kMaxPlainDensity ? *n / 100 : *n);
}

// Folds many spellings into three words, and whatever is unknown or empty becomes "auto". The
// result views a string literal and not the local `w`, so it stays valid after the return.
std::string_view pax_free_drive_word(std::string_view value) {
  const std::string w = ascii_lower(ruvo_cfg::trim(value));
  if (w == "1" || w == "on" || w == "yes" || w == "true" || w == "always") return "on";
  if (w == "0" || w == "no" || w == "off" || w == "false" || w == "never") return "off";
  return "auto";
}

std::optional<json> read_pax_free_drive(const Params&, std::string_view v) {
  return std::string(pax_free_drive_word(v));
}

// Goes through the same word function as the reader, so the written text is one of "on", "off" and
// "auto" even when the member holds some other spelling.
void write_pax_free_drive(const Params&, const json* m, const json&, std::string& out) {
  out += pax_free_drive_word(member_text(m, "auto"));
}

// The view is copied into a std::string to give the JSON value its own text.
std::optional<json> read_entry_doors(const Params&, std::string_view v) {
  return std::string(entry_doors_setting(v));
}

// A missing member or one that is not a string is passed on as "no value", which
// entry_doors_setting turns into "as_bus". The type test has to come before get_ref, which throws
// on a value of another type.
void write_entry_doors(const Params&, const json* m, const json&, std::string& out) {
  out += m != nullptr && m->is_string() ? entry_doors_setting(m->get_ref<const std::string&>())
                                        : entry_doors_setting(std::nullopt);
}

// Whatever does not come out as exactly "open" is written as "ptt", so an unknown mode falls back
// to the default of the table row.
void write_voice_mode(const Params&, const json* m, const json&, std::string& out) {
  out += line_text(member_text(m, "ptt")) == "open" ? "open" : "ptt";
}

// Two keys share this reader. `p.text` carries the key name given with text_param in the table,
// and weight_value picks the limits and the fallback by it.
std::optional<json> read_weight(const Params& p, std::string_view v) { return weight_value(p.text, v); }

// A station code is four letters; whatever else the text holds is skipped.
std::string station_code(std::string_view text) {
  // "ed-df 1" gives "EDDF". Text with fewer than four letters gives a shorter code, "a1b" for
  // example "AB", and text without letters gives the empty string; callers get no error for
  // either.
  std::string code;
  for (char c : text) {
    // Tested before the character is looked at, so a fifth letter is never added.
    if (code.size() == 4) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') code += c;
  }
  return code;
}

std::optional<json> read_metar_station(const Params&, std::string_view v) { return station_code(v); }

// Reduces the member to a code once more, so a value that did not come from the reader is brought
// to the same form before it reaches the file.
void write_metar_station(const Params&, const json* m, const json&, std::string& out) {
  out += station_code(member_text(m, ""));
}

// The factor may be written "x4"; a NaN stays NaN through the limit.
std::optional<json> read_time_speed(const Params&, std::string_view v) {
  while (!v.empty() && (v.front() == 'x' || v.front() == 'X')) v.remove_prefix(1);
  // By now the leading "x" is gone, since read_number would refuse it. "x4" gives 4 and "x100"
  // gives 100, which the limit below brings down to 30.
  const auto n = read_number(v);
  // The value of this key is text and not a number, here as in the default of the table, so the
  // fallback is "1" in quotes.
  if (!n) return "1";
  return plain_number_text(clamp_to(*n, 1.0, 30.0));
}

// Accepts the factor as a JSON number or as text. A missing member, another type and unreadable
// text all end as 1, and the limits of 1 to 30 match those of the reader.
void write_time_speed(const Params&, const json* m, const json&, std::string& out) {
  double v = 1;
  if (m != nullptr && m->is_number()) v = m->get<double>();
  // The text is trimmed first because read_number refuses surrounding spaces.
  if (m != nullptr && m->is_string()) v = read_number(ruvo_cfg::trim(m->get_ref<const std::string&>())).value_or(1.0);
  out += plain_number_text(clamp_to(v, 1.0, 30.0));
}

// One row ties together a key's name, its default, the rule that reads its line and the rule that
// writes it. The default appears again inside many of the read and write rules, so changing one
// means changing it in all the places of the row. The same holds for limits: `voice_mic_gain` has
// 0 to 4 on both sides. Rows with no_default() add no member to the settings until a line supplies
// a value. A key with its own spelling takes a custom reader, and mostly a custom writer beside
// it.
constexpr KeySpec kSoundKeys[] = {
    // Sound and voice chat.
    {"volume", def(0.6), free_number(), w_number(0.6)},
    {"vol_ai", def(1.0), free_number(), w_number(1)},
    {"vol_scenery", def(1.0), free_number(), w_number(1)},
    flag_key("doppler", true),
    flag_key("ambient", true),
    {"vol_ambient", def(0.8), free_number(), w_number(0.8, 0, 1)},
    {"radio_speaker", no_default(), free_number(), w_number(0, 0, 1)},
    {"radio_hiss", no_default(), free_number(), w_number(0, 0, 1)},
    {"radio_dropouts", no_default(), free_number(), w_number(0, 0, 1)},
    {"pax_voices", def("all"), text(), w_exact(kPaxVoices, "all")},
    {"sound_maxcount", def(200), integer(200), w_integer(200)},
    flag_key("voice_enabled", false),
    {"voice_mode", def("ptt"), word(kVoiceModes, "ptt"), w_custom(write_voice_mode)},
    {"voice_mic_gain", def(1.0), bounded(0, 4, 1), w_number(1, 0, 4)},
    {"voice_threshold_db", def(-45), rounded(-80, -10, -45), w_integer(-45, -80, -10)},
    {"voice_input_device", def(""), text(), w_line_text("")},
    {"voice_volume", def(1.0), bounded(0, 2, 1), w_number(1, 0, 2)},
    {"voice_volume_nearby", def(1.0), bounded(0, 2, 1), w_number(1, 0, 2)},
    {"voice_volume_radio", def(1.0), bounded(0, 2, 1), w_number(1, 0, 2)},
    {"voice_range", def(75), rounded(5, 1000, 75), w_integer(75, 5, 1000)},
    flag_key("voice_talker_list", true),
    flag_key("voice_all_off", false),
    // Passengers.
    {"boarding", def("auto"), text(), w_line_text("auto")},
    flag_key("rear_door_boarding", false),
    {"pax_entry_doors", def("as_bus"), custom(read_entry_doors), w_custom(write_entry_doors)},
    flag_key("pax_board_when_stopped", false),
    flag_key("pax_no_ticket", false),
    {"pax_late_tolerance_min", def(5.0), bounded(0, 120, 5), w_number(5, 0, 120)},
    {"pax_free_drive", def("auto"), custom(read_pax_free_drive), w_custom(write_pax_free_drive)},
    {"standing_chance", def(5), percent_whole(), w_integer(5, 0, 100)},
    {"passenger_animation", def("original"), word(kPassengerAnimations, "original"),
     w_exact(kPassengerAnimations, "original")},
    {"character_models", def("original"), word(kCharacterModels, "original"), w_exact(kCharacterModels, "original")},
    flag_key("exact_fare", true),
    flag_key("pax_bad_driving", true),
    flag_key("pax_stop_numbers_exact", false),
    flag_key("passenger_connections", false),
    {"passenger_transfer_percent", def(20.0), bounded(0, 100, 20), w_number(20, 0, 100)},
    flag_key("passenger_mass", false),
    {"passenger_weight_kg", def(75.0), custom(read_weight, text_param("passenger_weight_kg")), w_number(75, 20, 200)},
    flag_key("passenger_weight_fixed", false),
    {"passenger_weight_spread", def(0.0), custom(read_weight, text_param("passenger_weight_spread")), w_number(0, 0, 50)},
    flag_key("passenger_hailing", false),
    flag_key("passenger_full_bus_reaction", false),
    flag_key("pax_short_rides_stand", false),
    flag_key("ibis_auto_stop", false),
    flag_key("auto_announce", false),
    // Capped so that the value written reads back as itself, not as a percent.
    {"pax_density", def(1.0), custom(read_pax_density), w_number(1, -kInf, kMaxPlainDensity)},
    flag_key("get_up", false),
    flag_key("full_tank", true),
    flag_key("trip_summary", true),
    // Traffic and simulation.
    {"ai_unsched_factor", def(100), percent_whole(), w_integer(100, 0, 300)},
    {"ai_reaction", def(100), percent_whole(), w_integer(100, 25, 200)},
    {"ai_max_scheduled", def(0), percent_whole(), w_integer(0, 0)},
    {"ai_max_parked", def(0), whole(0, -1), w_integer(0, -1)},
    {"ai_max_humans", def(200), whole(200, 1), w_integer(200, 1)},
    flag_key("ai_wait_timed_stops_only", false),
    {"parked_buses_drawn", def(-1), whole(-1, -1), w_integer(-1, -1)},
    {"maintenance", def(0), percent_whole(), w_integer(0, 0, 4)},
    flag_key("collision_vehicles", true),
    flag_key("collision_objects", true),
    flag_key("collision_pedestrians", true),
    flag_key("realistic_road_physics", false),
    flag_key("use_real_time", false),
    flag_key("use_real_date", false),
    flag_key("use_real_year", false),
    flag_key("time_sync", false),
    flag_key("metar_sync", false),
    {"metar_station", def(""), custom(read_metar_station), w_custom(write_metar_station)},
    {"time_speed", def("1"), custom(read_time_speed), w_custom(write_time_speed)},
};

}  // namespace

// The span refers to the constant array above, which lives as long as the program, so callers may
// keep it.
std::span<const KeySpec> sound_keys() { return kSoundKeys; }

}  // namespace ruvo_launcher_lib::settings_keys
