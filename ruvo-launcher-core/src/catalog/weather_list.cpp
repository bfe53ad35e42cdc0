/*
 * Turns weather files into records for a list, joining each file's own values with the name and
 * description of its DSC text when there is one. The listing merges the Weather entries of the
 * content roots, keeps the .rwt files and takes each record from the index cache or reads it. The
 * cache stamp covers the DSC candidates besides the weather file, so an edited description is
 * noticed as well. Files that give no record are left out.
 */
#include "ruvo_launcher_lib/catalog/weather_list.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "catalog/listing.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_content/weather.hpp"
#include "ruvo_launcher_lib/catalog/dsc.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_launcher_lib/content/merged.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;

// Toward zero; beyond the 32-bit range it saturates, and NaN is 0 (a plain
// conversion of either would be undefined).
std::int32_t saturating_i32(float v) {
  if (std::isnan(v)) return 0;
  // The limit is 2^31, which a float holds exactly, while INT32_MAX has no exact float. The next
  // float below is 2147483520, which still converts.
  if (v >= 2147483648.0F) return INT32_MAX;
  if (v <= -2147483648.0F) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// A description's line feeds become blanks.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

// "<Sunny day>" names the weather "Sunny day".
std::string dsc_name(const std::string& first) {
  // The first trim brings the brackets to the ends, the last one removes blanks that stood inside
  // them. Text made of brackets alone gives an empty name, which read_weather replaces.
  std::string_view t = ruvo_cfg::trim(first);
  while (t.starts_with('<')) t.remove_prefix(1);
  while (t.ends_with('>')) t.remove_suffix(1);
  return std::string(ruvo_cfg::trim(t));
}

bool is_rwt(const fs::path& p) {
  return ruvo_cfg::equals_ascii_nocase(detail::path_text(p.extension()), ".rwt");
}

}  // namespace

// The first number picks the kind and the second is the strength out of 255: {1, 128} gives 50.2,
// so "rain 50%", and {2} alone gives "snow 0%". The kind is cut toward zero, so 1.9 is still rain.
std::string precip_text(const std::vector<float>& precip) {
  if (precip.empty()) return "dry";
  const std::int32_t kind = saturating_i32(precip[0]);
  const float intensity = precip.size() > 1 ? precip[1] : 0.0F;
  if (kind != 1 && kind != 2) return "dry";
  const float percent = std::nearbyint(intensity / 255.0F * 100.0F);  // ties to even
  return fmt::format("{} {:.0f}%", kind == 1 ? "rain" : "snow", percent);
}

std::optional<WeatherInfo> read_weather(const fs::path& path, std::string_view language) {
  return read_weather(path, language, content_dir());
}

// Takes the content directory from the caller, so a scan can use the one in its listing for every
// file. The result is empty only when the weather file does not load; a missing DSC merely leads
// to the fallbacks.
std::optional<WeatherInfo> read_weather(const fs::path& path, std::string_view language,
                                        const std::optional<fs::path>& content) {
  const auto w = ruvo_content::weather::Weather::load(path);
  if (!w) return std::nullopt;
  const std::optional<Dsc> dsc = find_dsc(path, language);
  WeatherInfo info;
  info.description = one_line(dsc && !dsc->description.empty() ? dsc->description : w->description);
  info.precip = precip_text(w->precip);
  if (dsc && !dsc->names.empty()) info.name = dsc_name(dsc->names.front());
  if (info.name.empty()) {
    std::string stem = detail::path_text(path.stem());
    const std::size_t first = stem.find_first_not_of('#');
    // The file name stands in without its leading '#' signs: "##fog" becomes "fog", and a stem of
    // nothing but '#' becomes empty.
    stem.erase(0, first == std::string::npos ? stem.size() : first);
    info.name = std::move(stem);
  }
  info.file = "Weather/" + detail::path_text(path.filename());
  info.fog_m = w->visibility;
  info.temp = w->temp;
  const std::string_view clouds = ruvo_cfg::trim(w->cloud_kind);
  // Only the start is compared, so whatever follows the -1 does not matter.
  info.clouds = clouds.starts_with("-1") ? std::string("clear") : std::string(clouds);
  info.snow = w->snow;
  // Without a known content directory no weather counts as installed.
  info.installed = content && detail::starts_with_components(path, *content);
  return info;
}

ruvo_cfg::Result<std::vector<WeatherInfo>> list_weather() {
  if (auto game = root(); !game) return ruvo_cfg::fail(game.error());
  const detail::Listing listing = detail::Listing::now();
  std::vector<fs::path> files = merged_entries(listing.roots, "Weather");
  std::erase_if(files, [](const fs::path& p) { return !is_rwt(p); });
  std::vector<WeatherInfo> out;
  std::vector<std::string> used;
  for (const fs::path& file : files) {
    // The language belongs in the key because the DSC name and description depend on it.
    std::string key = fmt::format("wx2|{}|{}", listing.language, detail::path_text(file));
    std::vector<fs::path> stamp_files{file};
    for (fs::path& c : dsc_candidates(file, listing.language)) stamp_files.push_back(std::move(c));
    auto info = index::cached<std::optional<WeatherInfo>>(key, index::files_stamp(stamp_files), [&] {
      return std::pair(read_weather(file, listing.language, listing.content), std::vector<fs::path>{});
    });
    // Recorded even when the file gave no record, so the final save gets the key of every file
    // looked at.
    used.push_back(std::move(key));
    if (info) out.push_back(std::move(*info));
  }
  index::save("wx2|", used);
  return out;
}

}  // namespace ruvo_launcher_lib
