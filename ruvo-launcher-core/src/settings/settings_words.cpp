/*
 * Maps freely spelled setting values to the fixed words the rest of the program compares with.
 * Most functions normalise case and outer spaces, look the text up in a small table and fall back
 * to one word for anything unknown, so no caller has to handle an error. The words returned as
 * views are string literals and stay valid. Resolutions are parsed as two numbers instead.
 */
#include "ruvo_launcher_lib/settings/settings_words.hpp"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"

namespace ruvo_launcher_lib {

namespace {

// The list only refers to an array that lives until the end of the call it is written in, so a row
// must not be stored.
struct Spellings {
  std::initializer_list<std::string_view> forms;
  std::string_view word;
};

std::string_view pick(std::string_view normal, std::initializer_list<Spellings> table, std::string_view fallback) {
  for (const Spellings& row : table) {
    // Forms are compared exactly, so the tables must hold them in lower case, and with "_" where
    // the value went through joined(). The first matching row wins.
    if (std::find(row.forms.begin(), row.forms.end(), normal) != row.forms.end()) return row.word;
  }
  return fallback;
}

std::string lowered(std::string_view value) { return ascii_lower(ruvo_cfg::trim(value)); }

// Lowered, and the listed separators all written as "_".
std::string joined(std::string_view value, std::string_view separators) {
  std::string s = lowered(value);
  std::replace_if(s.begin(), s.end(), [&](char c) { return separators.find(c) != std::string_view::npos; }, '_');
  return s;
}

// One value that fits 32 bits: an optional "+" and digits.
std::optional<std::uint64_t> dimension(std::string_view part) {
  // The limit merely refuses what does not fit 32 bits; resolution_text applies the real screen
  // limits.
  return read_unsigned(ruvo_cfg::trim(part), 4294967295ULL);
}

}  // namespace

std::string_view graphics_mode(std::string_view value) {
  // "Enhanced Plus" is normalised to "enhanced_plus" and "Ruvo-2" to "ruvo_2". Empty and unknown
  // text gives "vanilla_plus".
  return pick(joined(value, "- "),
              {{{"1", "enhanced"}, "enhanced"},
               {{"2", "enhanced+", "enhanced_+", "enhancedplus", "enhanced_plus"}, "enhanced_plus"},
               {{"vanilla", "classic", "original", "ruvo", "ruvo2", "ruvo_2"}, "vanilla"}},
              "vanilla_plus");
}

std::string_view light_shadows(std::string_view value) {
  // "1" is in neither row and therefore means "street", like any unknown text.
  return pick(lowered(value), {{{"0", "off", "none", "false"}, "off"}, {{"2", "all", "max", "every"}, "all"}},
              "street");
}

std::string_view cloud_quality(std::string_view value) {
  return ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(value), "low") ? "low" : "high";
}

std::string_view rain_quality(std::string_view value) {
  return pick(lowered(value), {{{"low"}, "low"}, {{"medium"}, "medium"}}, "high");
}

std::string_view street_light(std::string_view value) {
  return pick(lowered(value), {{{"1", "on", "true"}, "on"}, {{"0", "off", "false"}, "off"}}, "auto");
}

std::string_view units_setting(std::string_view value) {
  return pick(lowered(value), {{{"uk", "british"}, "uk"}, {{"us", "american", "imperial"}, "us"}}, "metric");
}

std::string_view upscaler_word(std::string_view value) {
  return pick(lowered(value), {{{"fsr1"}, "fsr1"}, {{"dlss"}, "dlss"}, {{"fsr3"}, "fsr3"}, {{"metalfx"}, "metalfx"}},
              "default");
}

std::string_view vehicle_smoke(std::string_view value) {
  return pick(lowered(value), {{{"off", "none"}, "off"}, {{"player", "player_only"}, "player"}}, "all");
}

std::string_view mirror_quality(std::string_view value) {
  return ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(value), "enhanced") ? "enhanced" : "standard";
}

std::string_view mirror_refresh(std::string_view value) {
  return pick(lowered(value),
              {{{"off", "none"}, "off"}, {{"eco", "economy"}, "eco"}, {{"every", "every_frame"}, "every"}}, "full");
}

std::string_view perf_overlay_mode(std::string_view value) {
  // The number works as a level: "1" is compact and "2" detailed, while "0" reaches "off" through
  // the fallback.
  return pick(lowered(value), {{{"1", "on", "true", "compact"}, "compact"}, {{"2", "detailed"}, "detailed"}}, "off");
}

std::string_view puddles(std::string_view value) {
  return pick(lowered(value), {{{"0", "off", "none"}, "off"}, {{"low"}, "low"}}, "high");
}

std::string_view entry_doors_setting(std::optional<std::string_view> value) {
  // A missing value and an unknown word have the same result. "Front Door" becomes "front_door"
  // and gives "first".
  if (!value) return "as_bus";
  return pick(joined(*value, " -/"),
              {{{"both", "first_two", "front_two", "first2", "front2"}, "first_two"},
               {{"first", "front", "first_door", "front_door"}, "first"},
               {{"last", "rear", "back", "last_door", "rear_door", "back_door"}, "last"}},
              "as_bus");
}

std::string resolution_text(std::string_view value) {
  std::string spaceless;
  // Spaces inside the text are dropped as well, so "1920 X 1080" becomes "1920x1080".
  for (char c : lowered(value)) {
    if (c != ' ') spaceless += c;
  }
  // "*" and the multiplication sign (two bytes in UTF-8) both read as "x".
  std::string s;
  for (std::size_t i = 0; i < spaceless.size(); ++i) {
    // At the last byte compare() looks at just that one, so nothing beyond the end is read.
    if (spaceless.compare(i, 2, "\xC3\x97") == 0) {
      s += 'x';
      // Skips the second byte of the sign, which would otherwise be copied as a stray character.
      ++i;
    } else {
      s += spaceless[i] == '*' ? 'x' : spaceless[i];
    }
  }
  // Splits at the first "x". A second one stays in the height and makes it unreadable, so "1x2x3"
  // gives "auto".
  const std::size_t x = s.find('x');
  if (x == std::string::npos) return "auto";
  const auto width = dimension(std::string_view(s).substr(0, x));
  const auto height = dimension(std::string_view(s).substr(x + 1));
  // Both numbers must exist before they are dereferenced. Sizes out of range give "auto" and are
  // not clamped.
  if (!width || !height || *width < 320 || *width > 16384 || *height < 240 || *height > 16384) return "auto";
  // Printed anew from the numbers, which drops a "+" and leading zeros: "+01920x1080" becomes
  // "1920x1080".
  return fmt::format("{}x{}", *width, *height);
}

}  // namespace ruvo_launcher_lib
