/*
 * Answers the launcher's questions about maps, weather, tutorials, airports, season dates and
 * radio stations as JSON. Most functions fetch from a library and reshape the result. Custom
 * weather goes both ways: custom_weather turns a choice into members, and custom_weather_text
 * turns such members back into encoded text, so both must use the same member names. The radio
 * functions share RADIO_WRITE.
 */
#include "ruvo_launcher_api/listings.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_content/weather_choice.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/catalog/airports.hpp"
#include "ruvo_launcher_lib/catalog/custom_weather.hpp"
#include "ruvo_launcher_lib/catalog/maps.hpp"
#include "ruvo_launcher_lib/catalog/tutorials.hpp"
#include "ruvo_launcher_lib/catalog/weather_list.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_weather/season_phase.hpp"

namespace ruvo_launcher_api {

// Guards the stored radio stations. It is not local to this namespace block, so other code that
// writes them can take the same lock.
std::mutex RADIO_WRITE;

namespace {

using nlohmann::json;
using ruvo_content::weather_choice::CustomWeather;

// Building the JSON may throw; the exception is caught here and becomes an ordinary error answer.
template <class R>
Answer<json> records_answer(const ruvo_cfg::Result<std::vector<R>>& list) {
  if (!list) return tl::unexpected(err(list.error()));
  try {
    return ruvo_launcher_lib::records_json(*list);
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(e.what()));
  }
}

// Every float fits a double exactly, so no digits are lost, but the text gets longer: 0.1F is
// written as 0.10000000149011612. JSON has no NaN or infinity, hence the null.
json exact(float v) { return std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr); }

json custom_values_json(const CustomWeather& w) {
  return json{{"visibility_m", exact(w.visibility_m)},
              {"brightness", exact(w.brightness)},
              {"wind_dir", exact(w.wind_dir)},
              {"wind_speed", exact(w.wind_speed)},
              {"temp_c", exact(w.temp_c)},
              {"humidity", exact(w.humidity)},
              {"pressure", exact(w.pressure)},
              {"cloud_cover", exact(w.cloud_cover)},
              {"cloud_base_m", exact(w.cloud_base_m)},
              {"precip", w.precip},
              {"precip_intensity", exact(w.precip_intensity)},
              {"road_wetness", exact(w.road_wetness)},
              {"snow_cover", w.snow_cover},
              {"snow_on_road", w.snow_on_road}};
}

// A number member narrowed to a float; anything else leaves the default.
void number_member(const json& custom, const char* name, float& into) {
  const auto it = custom.find(name);
  if (it != custom.end() && it->is_number()) into = ruvo_launcher_lib::narrow_to_f32(it->get<double>());
}

void flag_member(const json& custom, const char* name, bool& into) {
  const auto it = custom.find(name);
  // Unlike number_member this always assigns: a missing member or one that is not a boolean sets
  // false, whatever default the field had.
  into = it != custom.end() && it->is_boolean() && it->get<bool>();
}

// Rounded half away from zero and saturated at the ends of the 32-bit range; NaN is 0.
std::int32_t precip_kind(const json& custom) {
  const auto it = custom.find("precip");
  if (it == custom.end() || !it->is_number()) return 0;
  // Rounding happens after narrowing: 1.5 gives 2 and -1.5 gives -2.
  const float v = std::round(ruvo_launcher_lib::narrow_to_f32(it->get<double>()));
  if (std::isnan(v)) return 0;
  // The largest 32-bit integer, 2147483647, has no exact float; the next float up is 2147483648.
  // Comparing with that value keeps out each number for which the cast below would be undefined.
  if (v >= 2147483648.0F) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0F) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Whether byte `i` starts a character (or is the end) of UTF-8 text.
bool at_char(std::string_view s, std::size_t i) {
  return i == s.size() || (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80);
}

// An unsigned decimal number of the whole text, one leading "+" allowed.
std::optional<std::uint32_t> unsigned_number(std::string_view t) {
  // from_chars accepts no "+" itself. Only one is removed, so "++5" fails, as do "-5" and " 5".
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Both checks are needed: ec reports missing digits or a value above 4294967295, while end
  // catches trailing text, as in "12a".
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// Reads the bytes from `from` up to but not including `to`. In "2024-07-15" the ranges 0-4, 5-7
// and 8-10 give 2024, 7 and 15. Text that is too short, or a cut inside a character, gives no
// number.
std::optional<std::uint32_t> number_at(std::string_view s, std::size_t from, std::size_t to) {
  if (s.size() < to || !at_char(s, from) || !at_char(s, to)) return std::nullopt;
  return unsigned_number(s.substr(from, to - from));
}

// Only a map named below the game folder is looked at: without a game folder,
// or for a map text that climbs out with "..", the map counts as northern.
bool southern(std::string_view map) {
  auto game = ruvo_launcher_lib::root();
  if (!game) return false;
  const auto parts = ruvo_cfg::windows_components(map);
  if (parts.empty() || std::find(parts.begin(), parts.end(), "..") != parts.end()) return false;
  // A latitude of exactly 0 counts as northern.
  return ruvo_weather::season_phase::map_lat_deg(*game, map) < 0;
}

}  // namespace

Answer<json> maps() { return records_answer(ruvo_launcher_lib::list_maps()); }

Answer<json> weather() { return records_answer(ruvo_launcher_lib::list_weather()); }

// The lessons come without a Result, so this answer has no error case.
Answer<json> tutorials() {
  json out = json::array();
  for (const auto& lesson : ruvo_launcher_lib::tutorials()) {
    out.push_back(json{{"number", lesson.number}, {"title", lesson.title}, {"text", lesson.text}});
  }
  return out;
}

Answer<json> metar_airports() {
  auto game = ruvo_launcher_lib::root();
  if (!game) return tl::unexpected(err(game.error()));
  json out = json::array();
  for (const auto& [code, label] : ruvo_content::weather_choice::metar_airports(*game)) {
    // Pairs are sent as two-element arrays, not as an object, which keeps the order in which the
    // library gave them.
    out.push_back(json::array({code, label}));
  }
  return out;
}

Answer<json> custom_weather(std::string_view choice) {
  auto values = ruvo_launcher_lib::custom_weather::custom_weather(choice);
  if (!values) return tl::unexpected(err(values.error()));
  return custom_values_json(*values);
}

// Starts from the defaults of CustomWeather and overwrites what the object supplies. Input that is
// not an object therefore yields the encoded defaults, not an error.
Answer<json> custom_weather_text(const json& custom) {
  CustomWeather w;
  if (custom.is_object()) {
    number_member(custom, "visibility_m", w.visibility_m);
    number_member(custom, "brightness", w.brightness);
    number_member(custom, "wind_dir", w.wind_dir);
    number_member(custom, "wind_speed", w.wind_speed);
    number_member(custom, "temp_c", w.temp_c);
    number_member(custom, "humidity", w.humidity);
    number_member(custom, "pressure", w.pressure);
    number_member(custom, "cloud_cover", w.cloud_cover);
    number_member(custom, "cloud_base_m", w.cloud_base_m);
    // Assigned even when the member is missing, in which case the kind is 0.
    w.precip = precip_kind(custom);
    number_member(custom, "precip_intensity", w.precip_intensity);
    number_member(custom, "road_wetness", w.road_wetness);
    flag_member(custom, "snow_cover", w.snow_cover);
    flag_member(custom, "snow_on_road", w.snow_on_road);
  }
  return json(w.encode());
}

// Turns a season and phase into a date in the middle part of a month, and into the word for that
// choice. The year comes from the given date; with keep, the day does too, provided that its month
// already matches.
Answer<json> season_date(std::string_view season, std::string_view phase, std::string_view date,
                         std::string_view map, bool keep) {
  const auto choice = ruvo_weather::season_phase::SeasonChoice::parse(fmt::format("{}-{}", season, phase));
  // An unknown season or phase is answered with nulls, not with an error.
  if (!choice) return json{{"date", nullptr}, {"word", nullptr}};
  // Three months a season, one a phase, counted from March: season 0 with phase 0 gives month 3,
  // and season 3 with phase 2 gives 14, which wraps to 2. On a southern map the latter becomes 20
  // and wraps to 8, so one subtraction is enough.
  std::uint32_t month = 3U + 3U * choice->season + choice->phase;
  if (southern(map)) month += 6;
  if (month > 12) month -= 12;
  // Phases 0, 1 and 2 give days 10, 15 and 20, which exist in every month.
  std::uint32_t day = 10U + 5U * choice->phase;
  // Without a readable year in the first four bytes, 1989 is used.
  const std::uint32_t year = number_at(date, 0, 4).value_or(1989);
  if (keep && date.size() >= 10) {
    const auto given_month = number_at(date, 5, 7);
    const auto given_day = number_at(date, 8, 10);
    // A day from another month is dropped, so the calculated one stands. The hemisphere shift is
    // already in month here.
    if (given_month && given_day && *given_month == month) day = *given_day;
  }
  return json{{"date", fmt::format("{:04}-{:02}-{:02}", year, month, day)}, {"word", choice->word()}};
}

Answer<json> nearest_airport(std::string_view map) {
  auto game = ruvo_launcher_lib::root();
  // Here a missing game folder is an error, whereas season_date just treats the map as northern.
  if (!game) return tl::unexpected(err(game.error()));
  return json(ruvo_launcher_lib::airports::nearest_airport(std::filesystem::path(path_text(*game)), map));
}

json stations_json(const std::vector<ruvo_cfg::radio::Station>& stations) {
  json out = json::array();
  for (const auto& s : stations) out.push_back(json{{"name", s.name}, {"address", s.address}});
  return out;
}

Answer<json> radio_stations() {
  // Waits for a save in progress, so the list is not read halfway through it.
  std::lock_guard hold(RADIO_WRITE);
  return stations_json(ruvo_cfg::radio::own_stations());
}

Answer<json> radio_stations_save(const std::vector<json>& list) {
  std::vector<ruvo_cfg::radio::Station> stations;
  stations.reserve(list.size());
  for (const json& e : list) {
    ruvo_cfg::radio::Station s;
    // An entry that is no object, or lacks a text member, still becomes a station with empty
    // fields; it is not dropped here, so save_stations sees as many entries as were sent.
    if (e.is_object()) {
      if (const auto it = e.find("name"); it != e.end() && it->is_string()) s.name = it->get<std::string>();
      if (const auto it = e.find("address"); it != e.end() && it->is_string()) s.address = it->get<std::string>();
    }
    stations.push_back(std::move(s));
  }
  // Taken only after the input is converted, and held over both the save and the read back. The
  // answer is thus what is stored after this save, not an echo of the request.
  std::lock_guard hold(RADIO_WRITE);
  if (auto saved = ruvo_cfg::radio::save_stations(stations); !saved) return tl::unexpected(err(saved.error()));
  return stations_json(ruvo_cfg::radio::own_stations());
}

}  // namespace ruvo_launcher_api
