// Any bytes as each of the small game texts: a driver file, a keyboard file, a
// weather file, a custom-weather text, an airport list and a tutorial's text.
// Besides running clean, it checks what callers rely on: a written keyboard or
// driver file reads back as written, a custom text keeps its form once encoded,
// and decoded tutorial text never grows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruvo_cfg/log.hpp"
#include "ruvo_content/driver.hpp"
#include "ruvo_content/input.hpp"
#include "ruvo_content/tutorial.hpp"
#include "ruvo_content/weather.hpp"
#include "ruvo_content/weather_choice.hpp"

namespace {

using ruvo_content::weather_choice::CustomWeather;

void check(bool ok) {
  if (!ok) std::abort();
}

bool in_range(const CustomWeather& w) {
  const auto within = [](float v, float low, float high) { return std::isfinite(v) && v >= low && v <= high; };
  return within(w.visibility_m, 50, 50000) && within(w.brightness, 0, 1.5F) && within(w.wind_dir, 0, 359.99F) &&
         within(w.wind_speed, 0, 50) && within(w.temp_c, -40, 50) && within(w.humidity, 0, 100) &&
         within(w.pressure, 900, 1100) && within(w.cloud_cover, 0, 1) && within(w.cloud_base_m, 50, 5000) &&
         w.precip >= 0 && w.precip <= 2 && within(w.precip_intensity, 0, 255) && within(w.road_wetness, 0, 1);
}

// Encoding is stable: the encoded text parses and encodes to itself.
void check_custom(const CustomWeather& w) {
  check(in_range(w));
  const std::string text = w.encode();
  const auto again = CustomWeather::parse(text);
  check(again.has_value() && in_range(*again));
  check(again->encode() == text);
}

void driver(const ruvo_cfg::CfgFile& file) {
  using ruvo_content::driver::Driver;
  const Driver d = Driver::parse(file);
  check(ruvo_content::driver::ratings_consistent(d.rating));
  const auto bytes = d.to_bytes();
  if (!bytes) return;
  check(bytes->starts_with("\xFF\xFE"));
  const Driver back = Driver::parse(ruvo_cfg::CfgFile::from_bytes({}, *bytes));
  check(back.name == d.name && back.ident_numbers == d.ident_numbers && back.crashs == d.crashs &&
        back.stops == d.stops);
  check(back.sex == (d.sex.empty() ? "M" : d.sex));
  std::size_t i = 0;
  for (const auto& bus : d.perbusinfo) {
    if (bus.hektom == 0) continue;
    check(i < back.perbusinfo.size() && back.perbusinfo[i].name == bus.name);
    // Counts go through a double on reading: exact up to 2^53.
    if (std::llabs(bus.hektom) <= (std::int64_t{1} << 53)) check(back.perbusinfo[i].hektom == bus.hektom);
    ++i;
  }
  check(i == back.perbusinfo.size());
}

void keyboard(const ruvo_cfg::CfgFile& file) {
  using ruvo_content::input::KeyboardCfg;
  const KeyboardCfg cfg = KeyboardCfg::parse(file);
  const auto text = cfg.to_text();
  if (text) check(KeyboardCfg::parse(ruvo_cfg::CfgFile::from_bytes({}, *text)) == cfg);
  const KeyboardCfg full = ruvo_content::input::with_vr_defaults(ruvo_content::input::with_game_defaults(cfg));
  check(full.game.size() + full.vehicles.size() >= cfg.game.size() + cfg.vehicles.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    ruvo_cfg::log::set_sink([](ruvo_cfg::log::Level, std::string_view, std::string_view) {});
    return true;
  }();
  (void)quiet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ruvo_cfg::CfgFile file = ruvo_cfg::CfgFile::from_bytes({}, bytes);

  driver(file);
  keyboard(file);

  const auto weather = ruvo_content::weather::Weather::parse(file);
  check(weather.precip.size() == 5 && std::isfinite(weather.abs_humidity));
  check_custom(CustomWeather::from_weather(weather, 1, std::fmin(std::fmax(weather.groundwet[0] / 255, 0), 1)));

  if (const auto custom = CustomWeather::parse(bytes)) check_custom(*custom);

  const auto airports = ruvo_content::weather_choice::airports_from_bytes(bytes);
  for (std::size_t i = 0; i < airports.size(); ++i) {
    check(airports[i].first.size() == 4 && (i == 0 || airports[i - 1].first < airports[i].first));
  }

  check(ruvo_content::tutorial::decode_html_entities(bytes).size() <= size);
  return 0;
}
