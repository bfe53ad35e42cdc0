// The launcher's settings file `settings.cfg` and the settings object it holds:
// one JSON object with every setting of the launcher, its members in ascending
// byte order of their keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruvo_launcher_lib {

// The settings object of a file's text. Never fails: every key with a default is
// present, and whatever cannot be read falls back. No text (no file at all)
// differs from the empty text only in `disable_plugins`, which is then true.
// `alternative_defaults` swaps in a lighter set of nine defaults.
nlohmann::json settings_from_text_on(std::optional<std::string_view> text, bool alternative_defaults);

// The file's text for a settings object: a header, the version line, every
// setting in a fixed order and canonical form, then the lines of `old_text`
// whose keys the launcher does not own. A value that is not an object writes
// every fallback. Never fails.
std::string settings_to_text(const nlohmann::json& settings, std::optional<std::string_view> old_text);

struct RouteArrows {
  bool dynamic = false;
  bool map = false;
};

// `nav_dynamic_arrows` and `nav_map_arrows` of a text; each falls back to the
// last `nav_arrows` line, then to off.
RouteArrows route_arrows_from_text(std::string_view text);

// "opentrack" (also from "udp"), "tobii" or "auto".
std::string_view head_tracking_source(std::string_view value);

// A number from 0 to 1 rounded to a multiple of 0.05; else 0.5 for
// `head_tracking_smoothing` and 0.1 for any other key.
double head_tracking_value(std::string_view key, std::optional<double> number);

// A passenger weight: `passenger_weight_kg` within 20..200 (else 75), any other
// key within 0..50 (else 0); always a floating-point number.
nlohmann::json weight_value(std::string_view key, std::string_view value);

}  // namespace ruvo_launcher_lib
