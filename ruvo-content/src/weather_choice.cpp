/*
 * Converts a custom weather between a compact "custom:key=value;..." text, the values of a loaded
 * weather file and JSON, and finds the cloud table row for a cloud name. Parsing and converting
 * from a weather file both finish with normalize, and encoding normalizes a copy, so their results
 * stay within fixed ranges. The JSON output takes the fields as they are. Parsing is lenient: once
 * the prefix matches, a bad piece is skipped and the rest still applies.
 */
#include "ruvo_content/weather_choice.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_content::weather_choice {

namespace {

// The defaults of a text that lacks a key; also what a value that is not
// finite becomes before it is held within its range.
const CustomWeather kDefaults{};

// Nearest integer, halves away from zero, held within 32 bits; NaN gives 0.
std::int32_t round_i32(double v) {
  // NaN and values beyond 32 bits are handled before the cast, which would be undefined for them.
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// A double as a 32-bit float, finite values held within the float range.
float to_f32(double v) {
  // Holding the value first keeps a huge number finite. "vis=1e300" becomes the largest float, and
  // normalize then lowers it to 50000; as an infinity it would fall back to the default.
  constexpr double largest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v, -largest, largest));
}

// The fallback is for NaN and infinities only. A finite value outside the range goes to the nearer
// bound, so a visibility of 10 becomes 50.
void hold(float& v, float fallback, float low, float high) {
  if (!std::isfinite(v)) v = fallback;
  // "+ 0" turns a negative zero into zero, so no text shows "-0".
  v = std::min(std::max(v, low), high) + 0.0F;
}

// The float a text key sets, or null for the keys with rules of their own.
float* float_field(CustomWeather& w, std::string_view key) {
  struct Key {
    std::string_view name;
    float CustomWeather::*field;
  };
  static constexpr Key kKeys[] = {
      {"vis", &CustomWeather::visibility_m}, {"br", &CustomWeather::brightness},
      {"wd", &CustomWeather::wind_dir},      {"ws", &CustomWeather::wind_speed},
      {"t", &CustomWeather::temp_c},         {"rh", &CustomWeather::humidity},
      {"p", &CustomWeather::pressure},       {"cb", &CustomWeather::cloud_base_m},
      {"pi", &CustomWeather::precip_intensity}, {"wet", &CustomWeather::road_wetness},
  };
  for (const Key& k : kKeys) {
    if (ruvo_cfg::equals_ascii_nocase(key, k.name)) return &(w.*k.field);
  }
  return nullptr;
}

// Sets one field from a "key=value" piece. A piece without "=", with a value that is not a number
// or with an unknown key changes nothing. Ranges are not checked here; parse calls normalize after
// the last piece.
void apply_piece(CustomWeather& w, std::string_view piece) {
  const std::size_t eq = piece.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = ruvo_cfg::trim(piece.substr(0, eq));
  const std::string_view text = ruvo_cfg::trim(piece.substr(eq + 1));
  const auto value = ruvo_cfg::number::plain_f64(text);
  if (!value) return;
  if (float* field = float_field(w, key)) {
    *field = to_f32(*value);
  } else if (ruvo_cfg::equals_ascii_nocase(key, "pt")) {
    w.precip = round_i32(*value);
  } else if (ruvo_cfg::equals_ascii_nocase(key, "snow")) {
    w.snow_cover = *value >= 0.5;
  } else if (ruvo_cfg::equals_ascii_nocase(key, "snowroad")) {
    w.snow_on_road = *value >= 0.5;
  } else if (ruvo_cfg::equals_ascii_nocase(key, "c")) {
    // A share of the sky when written as one, else a row of the cloud table.
    if (text.find('.') != std::string_view::npos && *value <= 1) {
      w.cloud_cover = to_f32(*value);
    } else {
      // "c=1.0" is a fully covered sky, but "c=1" is row 1 of the table, and "c=2.5" exceeds 1 and
      // rounds to row 3. encode writes three decimals, so its own value is read back as a share.
      // The clamp keeps the index within 0 to 4.
      const double row = std::clamp(std::round(*value), 0.0, 4.0);
      w.cloud_cover = kCloudKinds[static_cast<std::size_t>(row)].cover;
    }
  }
}

bool starts_with_no_cloud(std::string_view s) {
  constexpr std::string_view kNoCloud = "no cloud";
  return s.size() >= kNoCloud.size() && ruvo_cfg::equals_ascii_nocase(s.substr(0, kNoCloud.size()), kNoCloud);
}

// A float as JSON shows it: the double nearest to its shortest text (0.55, not
// 0.550000011920929).
double json_number(float f) {
  if (!std::isfinite(f)) return f;
  char buf[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same float.
  // Should it fail, d keeps the plainly widened value.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  double d = f;
  if (ec == std::errc{}) std::from_chars(buf, end, d);
  return d;
}

}  // namespace

void CustomWeather::normalize() {
  hold(visibility_m, kDefaults.visibility_m, 50, 50000);
  hold(brightness, kDefaults.brightness, 0, 1.5F);
  if (!std::isfinite(wind_dir)) wind_dir = kDefaults.wind_dir;
  // Direction wraps around where the other fields are clamped. fmod keeps the sign, so 725 becomes
  // 5, while -10 stays -10 and needs the added 360 to become 350.
  wind_dir = std::fmod(wind_dir, 360.0F) + 0.0F;
  if (wind_dir < 0) wind_dir += 360.0F;
  // A tiny negative remainder plus 360 rounds to 360 itself.
  if (wind_dir >= 360.0F) wind_dir = 0;
  hold(wind_speed, kDefaults.wind_speed, 0, 50);
  hold(temp_c, kDefaults.temp_c, -40, 50);
  hold(humidity, kDefaults.humidity, 0, 100);
  hold(pressure, kDefaults.pressure, 900, 1100);
  hold(cloud_cover, kDefaults.cloud_cover, 0, 1);
  hold(cloud_base_m, kDefaults.cloud_base_m, 50, 5000);
  precip = std::clamp(precip, 0, 2);
  hold(precip_intensity, kDefaults.precip_intensity, 0, 255);
  hold(road_wetness, kDefaults.road_wetness, 0, 1);
}

// Brightness and road wetness come from the caller, not from the weather.
CustomWeather CustomWeather::from_weather(const weather::Weather& w, float brightness, float road_wetness) {
  CustomWeather c;
  c.visibility_m = w.visibility;
  c.brightness = brightness;
  c.wind_dir = w.wind_dir;
  c.wind_speed = w.wind_speed;
  c.temp_c = w.temp;
  const float t = w.temp;
  // Saturation vapour pressure in hPa by the Magnus formula. The floor keeps the division below
  // away from zero in extreme cold.
  const float saturation = std::max(6.112F * std::exp(17.67F * t / (243.5F + t)), 0.001F);
  // Turns absolute humidity in g/m³ into vapour pressure and then into a percentage of saturation.
  // At 20 °C saturation is about 23.4 hPa; 8.65 g/m³ gives about 11.7 hPa, so the humidity is
  // about 50.
  c.humidity =
      std::min(100.0F, std::max(t + 273.15F, 1.0F) * std::max(w.abs_humidity, 0.0F) / 216.7F / saturation * 100.0F);
  // A pressure of zero or less becomes 1013 here; normalize alone would raise it to 900.
  c.pressure = w.pressure > 0 ? w.pressure : 1013.0F;
  c.cloud_cover = cover_of(w);
  c.cloud_base_m = std::max(w.cloud_base, 50.0F);
  // The first precipitation value is the kind, which normalize holds within 0 to 2, and the second
  // is the intensity. A missing second value gives 32.
  c.precip = w.precip.empty() ? 0 : round_i32(w.precip[0]);
  c.precip_intensity = w.precip.size() > 1 ? w.precip[1] : 32.0F;
  c.road_wetness = road_wetness;
  c.snow_cover = w.snow;
  c.snow_on_road = w.snow_on_road;
  c.normalize();
  return c;
}

std::optional<CustomWeather> CustomWeather::parse(std::string_view text) {
  // Only a wrong prefix gives no result, and mixed case such as "Custom:" counts as wrong.
  // "custom:" alone gives the defaults.
  if (text.size() < 7) return std::nullopt;
  const std::string_view prefix = text.substr(0, 7);
  if (prefix != "custom:" && prefix != "CUSTOM:") return std::nullopt;
  CustomWeather w;
  std::string_view rest = text.substr(7);
  while (true) {
    // Without a further ";" end is npos and substr takes the whole rest, so the last piece needs
    // no separator. Pieces apply in order: "t=5;t=9" ends at 9.
    const std::size_t end = rest.find(';');
    apply_piece(w, rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  w.normalize();
  return w;
}

std::string CustomWeather::encode() const {
  // The copy leaves the object unchanged. The keys written below must match those in float_field
  // and apply_piece. Decimals are rounded, so a temperature of 12.34 comes back as 12.3.
  CustomWeather c = *this;
  c.normalize();
  // 359.5 and above round to a full turn, which is written as north.
  std::string wd = fmt::format("{:.0f}", c.wind_dir);
  if (wd == "360") wd = "0";
  return fmt::format(
      "custom:vis={:.0f};br={:.2f};wd={};ws={:.1f};t={:.1f};rh={:.0f};p={:.0f};c={:.3f};cb={:.0f};pt={};pi={:.0f};"
      "wet={:.2f};snow={};snowroad={}",
      c.visibility_m, c.brightness, wd, c.wind_speed, c.temp_c, c.humidity, c.pressure, c.cloud_cover,
      c.cloud_base_m, c.precip, c.precip_intensity, c.road_wetness, c.snow_cover ? 1 : 0, c.snow_on_road ? 1 : 0);
}

nlohmann::ordered_json to_json(const CustomWeather& w) {
  // The ordered type keeps the keys in the order they are assigned.
  nlohmann::ordered_json j;
  j["visibility_m"] = json_number(w.visibility_m);
  j["brightness"] = json_number(w.brightness);
  j["wind_dir"] = json_number(w.wind_dir);
  j["wind_speed"] = json_number(w.wind_speed);
  j["temp_c"] = json_number(w.temp_c);
  j["humidity"] = json_number(w.humidity);
  j["pressure"] = json_number(w.pressure);
  j["cloud_cover"] = json_number(w.cloud_cover);
  j["cloud_base_m"] = json_number(w.cloud_base_m);
  j["precip"] = w.precip;
  j["precip_intensity"] = json_number(w.precip_intensity);
  j["road_wetness"] = json_number(w.road_wetness);
  j["snow_cover"] = w.snow_cover;
  j["snow_on_road"] = w.snow_on_road;
  return j;
}

std::optional<std::size_t> cloud_kind_index(std::string_view kind) {
  const std::string_view s = ruvo_cfg::trim(kind);
  // An empty name, one beginning with "-1" and one beginning with "no cloud" all mean row 0,
  // before the table is searched.
  if (s.empty() || (s.size() >= 2 && s.starts_with("-1")) || starts_with_no_cloud(s)) return 0;
  for (std::size_t row = 0; row < kCloudKinds.size(); ++row) {
    const CloudKind& k = kCloudKinds[row];
    if (ruvo_cfg::equals_ascii_nocase(s, k.name) || ruvo_cfg::equals_ascii_nocase(s, k.alias)) return row;
    // The first word of a row's name is enough, except for names that begin with "-". Rows are
    // tried in table order, so an earlier row's first word wins over a later row's full name.
    if (!k.name.starts_with('-') && ruvo_cfg::equals_ascii_nocase(s, ruvo_cfg::first_word(k.name))) return row;
  }
  return std::nullopt;
}

float cover_of(const weather::Weather& w) {
  const std::string_view s = ruvo_cfg::trim(w.cloud_kind);
  if (s.empty() || (s.size() >= 2 && s.starts_with("-1"))) return 0;
  const auto row = cloud_kind_index(s);
  // A name the table does not know counts as a half-covered sky, unlike an empty one, which is
  // clear.
  return row ? kCloudKinds[*row].cover : 0.5F;
}

}  // namespace ruvo_content::weather_choice
