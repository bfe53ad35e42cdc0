#include "ruvo_content/weather.hpp"

#include <cmath>

#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_content::weather {

namespace {

using ruvo_cfg::CfgFile;
using ruvo_cfg::CfgReader;

// One line's lenient number as a 32-bit float, by the reader's own rule
// (0 where the float would not be finite).
float line_f32(std::string_view line) {
  const CfgFile one{{}, ruvo_cfg::Lines{line}};
  return CfgReader(one).f32();
}

// A precipitation value: a keyword line where it belongs stays for the next
// section and reads as 0.
float precip_value(CfgReader& reader) { return line_f32(reader.param_line()); }

bool keyword_or_blank(const CfgReader& reader) {
  if (reader.at_end()) return true;
  const std::string_view line = reader.file->lines[reader.pos];
  return ruvo_cfg::trim(line).empty() || ruvo_cfg::keyword_with(line, reader.mode).has_value();
}

// Absolute humidity in g/m³ of air at `t` °C with dew point `dew` °C (Magnus).
float absolute_humidity(float t, float dew) {
  const float a = t >= 0 ? 7.5F : 7.6F;
  const float b = t >= 0 ? 237.3F : 240.7F;
  const float value = 1323.4991F * std::pow(10.0F, a * dew / (dew + b)) / (t + 273.15F);
  // A dew point at the formula's pole or a temperature at absolute zero.
  return std::isfinite(value) ? value : 0.0F;
}

}  // namespace

Weather Weather::parse(const CfgFile& file) {
  Weather w;
  w.path = file.path;
  CfgReader reader(file, ruvo_cfg::KeywordMode::Plain, /*skip=*/false);
  while (auto keyword = reader.next_keyword()) {
    const std::string& k = *keyword;
    if (k == "name") {
      w.name = reader.str();
    } else if (k == "description") {
      const std::vector<std::string> lines = reader.until("[end]");
      std::string text;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
      }
      w.description = std::move(text);
    } else if (k == "wind") {
      w.wind_dir = reader.f32();
      w.wind_speed = reader.f32();
    } else if (k == "temp") {
      w.temp = reader.f32();
      w.abs_humidity = absolute_humidity(w.temp, reader.f32());
    } else if (k == "fog") {
      const float v = reader.f32();
      w.visibility = v > 0 ? v : 100000.0F;
      w.fog_value = reader.f32();
    } else if (k == "press") {
      w.pressure = reader.f32();
    } else if (k == "clouds") {
      w.cloud_kind = reader.str();
      w.cloud_base = reader.f32();
    } else if (k == "precip") {
      std::vector<float> values(5, 0.0F);
      values[0] = precip_value(reader);
      values[1] = precip_value(reader);
      if (!keyword_or_blank(reader)) {
        for (std::size_t i = 2; i < 5; ++i) values[i] = precip_value(reader);
      }
      w.precip = std::move(values);
    } else if (k == "groundwet") {
      for (float& v : w.groundwet) v = reader.f32();
    } else if (k == "snow") {
      w.snow = true;
    } else if (k == "snowonroad") {
      w.snow_on_road = true;
    }
  }
  return w;
}

ruvo_cfg::Result<Weather> Weather::load(const std::filesystem::path& path) {
  auto file = CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(file.error());
  return parse(*file);
}

}  // namespace ruvo_content::weather
