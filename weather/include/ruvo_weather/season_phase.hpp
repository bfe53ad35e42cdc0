// A drive's season as the page chooses it: a season word with an optional
// phase, in English or German (umlauts written or spelled out), and the
// latitude that tells on which hemisphere a map's seasons fall.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo_weather::season_phase {

struct SeasonChoice {
  std::uint8_t season = 0;  // 0 spring, 1 summer, 2 autumn, 3 winter
  std::uint8_t phase = 1;   // 0 early, 1 mid, 2 late

  // "summer", "Sommer früh", "fall_late", ...; none for words outside the lists.
  static std::optional<SeasonChoice> parse(std::string_view text);
  // "summer", "winter-early", "autumn-late"; parse gives the same choice back.
  std::string word() const;

  friend bool operator==(const SeasonChoice&, const SeasonChoice&) = default;
};

// The latitude in degrees of the map that the game path (a file in the map
// folder) names, from the folder's timezone.txt; 52.505 when that gives none.
double map_lat_deg(const std::filesystem::path& root, std::string_view map_path);

}  // namespace ruvo_weather::season_phase
