/*
 * Reads a season choice from free text, writes it back as a fixed word, and finds a map's
 * latitude. Parsing trims and lower-cases the text, splits it into words and looks up the first as
 * the season and the second as the phase. The latitude comes from the time zone file beside the
 * map, with a fixed fallback at each step that can fail.
 */
#include "ruvo_weather/season_phase.hpp"

#include <array>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <vector>

#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_map/calendar.hpp"

namespace ruvo_weather::season_phase {

namespace {

// Where a map gives no location of its own.
constexpr double kDefaultLatitude = 52.505;

// Indexed by the season number, so the order must match what season_of() returns.
constexpr std::array<std::string_view, 4> kSeasonWords = {"spring", "summer", "autumn", "winter"};

// Full Unicode lower-casing is needed for the umlauts, as "FRÜH" must become "früh". The root
// locale keeps the result independent of the system's language.
std::string unicode_lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Split at '-', '_', '/' and the blank; a TAB separates nothing.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t cut = text.find_first_of("-_ /", from);
    const std::string_view piece = text.substr(from, cut == std::string_view::npos ? cut : cut - from);
    // Dropping empty pieces lets separators stand together: "summer - late" gives two words.
    if (!piece.empty()) out.push_back(piece);
    if (cut == std::string_view::npos) break;
    from = cut + 1;
  }
  return out;
}

std::optional<std::uint8_t> season_of(std::string_view w) {
  if (w == "spring" || w == "fruehling" || w == "frühling") return 0;
  if (w == "summer" || w == "sommer") return 1;
  if (w == "autumn" || w == "fall" || w == "herbst") return 2;
  if (w == "winter") return 3;
  return std::nullopt;
}

std::optional<std::uint8_t> phase_of(std::string_view w) {
  if (w == "early" || w == "frueh" || w == "früh") return 0;
  if (w == "mid" || w == "middle" || w == "mitte") return 1;
  if (w == "late" || w == "spaet" || w == "spät") return 2;
  return std::nullopt;
}

}  // namespace

std::optional<SeasonChoice> SeasonChoice::parse(std::string_view text) {
  // The words below are views into this string, so it has to stay alive while they are used.
  const std::string lower = unicode_lower(ruvo_cfg::trim(text));
  const std::vector<std::string_view> words = pieces(lower);
  if (words.empty()) return std::nullopt;
  const auto season = season_of(words[0]);
  if (!season) return std::nullopt;
  // A season alone means the middle of it.
  if (words.size() == 1) return SeasonChoice{*season, 1};
  const auto phase = phase_of(words[1]);
  // An unknown second word rejects the whole text instead of falling back to mid. Words after the
  // second are not looked at.
  if (!phase) return std::nullopt;
  return SeasonChoice{*season, *phase};
}

std::string SeasonChoice::word() const {
  // The remainder keeps the index inside the table for any stored number: 5 gives "summer".
  std::string out(kSeasonWords[season % kSeasonWords.size()]);
  // Mid adds nothing, which parse() reads back as mid.
  if (phase == 0) out += "-early";
  if (phase == 2) out += "-late";
  return out;
}

double map_lat_deg(const std::filesystem::path& root, std::string_view map_path) {
  const std::filesystem::path folder = ruvo_cfg::resolve_path(root, map_path).parent_path();
  if (folder.empty()) return kDefaultLatitude;
  const auto zone = ruvo_map::calendar::TimeZone::load(ruvo_cfg::resolve_path(folder, "timezone.txt"));
  if (!zone) return kDefaultLatitude;
  const auto lat_lon = zone->lat_lon();
  // The first of the pair is the latitude. A zone file that loads but holds no position still
  // gives the default.
  return lat_lon ? lat_lon->first : kDefaultLatitude;
}

}  // namespace ruvo_weather::season_phase
