/*
 * Turns a choice text into weather values. Text that parses as values is used at once; otherwise
 * it must end in .rwt, in either case of letters, and is resolved as a content path. The check
 * against the content roots has to stay between resolving and loading, as it decides whether the
 * file is opened at all.
 */
#include "ruvo_launcher_lib/catalog/custom_weather.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "catalog/listing.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_content/weather.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"

namespace ruvo_launcher_lib::custom_weather {

using ruvo_content::weather_choice::CustomWeather;

ruvo_cfg::Result<CustomWeather> custom_weather(std::string_view choice) {
  const std::string trimmed(ruvo_cfg::trim(choice));
  if (auto values = CustomWeather::parse(trimmed)) return *values;
  // The length is tested first because size() - 4 would wrap around for shorter text and make
  // substr throw.
  const bool weather_file =
      trimmed.size() >= 4 && ruvo_cfg::equals_ascii_nocase(std::string_view(trimmed).substr(trimmed.size() - 4), ".rwt");
  if (!weather_file) {
    return ruvo_cfg::fail(trf("{choice} is no weather file", {{"choice", trimmed}}), ruvo_cfg::ErrorKind::InvalidInput);
  }
  auto path = resolve_content(trimmed);
  if (!path) return ruvo_cfg::fail(path.error());
  const std::string context = fmt::format("reading {}", trimmed);
  // A choice that climbs out with ".." is never read outside the content roots.
  if (!detail::Listing{std::nullopt, bases(), {}}.inside_roots(*path)) {
    return ruvo_cfg::fail(
        ruvo_cfg::Error("the path leads outside the game's folders", ruvo_cfg::ErrorKind::InvalidInput).context(context));
  }
  auto weather = ruvo_content::weather::Weather::load(*path);
  if (!weather) return ruvo_cfg::fail(weather.error().context(context));
  // Scales 0 to 255 down to 0 to 1, so 51 gives 0.2; values outside that range are clamped.
  const float wetness = std::clamp(weather->groundwet[0] / 255.0F, 0.0F, 1.0F);
  return CustomWeather::from_weather(*weather, 1.0F, wetness);
}

}  // namespace ruvo_launcher_lib::custom_weather
