#include "ruvo_launcher_lib/catalog/airports.hpp"

#include <cmath>
#include <compare>
#include <mutex>
#include <numbers>
#include <unordered_map>

#include "base/path_text.hpp"
#include "catalog/listing.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_map/calendar.hpp"

namespace ruvo_launcher_lib::airports {

const std::array<Airport, 59> kAirports{{
    {"BKPR", 42.57, 21.04}, {"EBBR", 50.9, 4.48},   {"EDDH", 53.63, 9.99},   {"EDDM", 48.35, 11.79},
    {"EDDN", 49.5, 11.08},  {"EDDP", 51.42, 12.24}, {"EDDS", 48.69, 9.22},   {"EDDB", 52.37, 13.52},
    {"EDOP", 53.43, 11.78}, {"EETN", 59.41, 24.83}, {"EFHF", 60.25, 25.04},  {"EGAA", 54.66, -6.22},
    {"EGCC", 53.35, -2.27}, {"EGLL", 51.47, -0.45}, {"EGPH", 55.95, -3.37},  {"EHAM", 52.31, 4.76},
    {"EIDW", 53.42, -6.27}, {"EKBI", 55.74, 9.15},  {"ELLX", 49.63, 6.21},   {"ENBR", 60.29, 5.22},
    {"ENGM", 60.19, 11.1},  {"ESKN", 58.79, 16.91}, {"EPKK", 50.08, 19.78},  {"EPWA", 52.17, 20.97},
    {"EVRA", 56.92, 23.97}, {"EYVI", 54.63, 25.29}, {"LBSF", 42.7, 23.41},   {"LDZA", 45.74, 16.07},
    {"LEAL", 38.28, -0.56}, {"LEBB", 43.3, -2.91},  {"LEMD", 40.47, -3.56},  {"LEPA", 39.55, 2.74},
    {"LFBD", 44.83, -0.72}, {"LFLY", 45.73, 5.08},  {"LFMD", 43.54, 6.95},   {"LFPG", 49.01, 2.55},
    {"LGAV", 37.94, 23.94}, {"LHBP", 47.44, 19.26}, {"LICJ", 38.18, 13.1},   {"LIMC", 45.63, 8.72},
    {"LIRA", 41.8, 12.59},  {"LOWI", 47.26, 11.34}, {"LOWL", 48.23, 14.19},  {"LOWW", 48.11, 16.57},
    {"LPPT", 38.78, -9.14}, {"LQSA", 43.82, 18.33}, {"LSGG", 46.24, 6.11},   {"LSZH", 47.46, 8.55},
    {"LTAC", 40.13, 32.99}, {"LWSK", 41.96, 21.62}, {"LYBE", 44.82, 20.31},  {"LYTV", 42.4, 18.72},
    {"LZIB", 48.17, 17.21}, {"UKKK", 50.4, 30.45},  {"ULLI", 59.8, 30.26},   {"UMKK", 54.89, 20.59},
    {"UMMM", 53.88, 28.03}, {"UUEE", 55.97, 37.41}, {"USSS", 56.74, 60.8},
}};

namespace {

namespace fs = std::filesystem;

// The answers per map text as given, and the content generation they hold for:
// a map's timezone.txt that an install brings is seen once it announces the change.
struct AirportCache {
  std::mutex lock;
  std::uint64_t generation = 0;
  bool filled = false;
  std::unordered_map<std::string, std::string> answers;
};

AirportCache& airport_cache() {
  static AirportCache cache;
  return cache;
}

// The map text's folder: everything before its last separator, either kind.
std::string map_folder_text(std::string_view map) {
  const std::size_t cut = map.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : detail::lossy_utf8(map.substr(0, cut));
}

std::string compute(const fs::path& game_folder, std::string_view map) {
  // The roots first: asking for them registers them, which the path lookup needs.
  detail::Listing allowed{std::nullopt, bases(), {}};
  allowed.roots.push_back(game_folder);
  const fs::path zone_file = ruvo_cfg::resolve_path(game_folder, map_folder_text(map) + "/timezone.txt");
  // A map text that climbs out with ".." is never read outside the game's folders.
  if (!allowed.inside_roots(zone_file)) return std::string(kDefaultAirport);
  const auto zone = ruvo_map::calendar::TimeZone::load(zone_file);
  if (!zone) return std::string(kDefaultAirport);
  const auto place = zone->lat_lon();
  if (!place) return std::string(kDefaultAirport);
  return std::string(nearest_to(place->first, place->second));
}

}  // namespace

std::string_view nearest_to(double lat, double lon) {
  const double shrink = std::cos(lat * std::numbers::pi / 180.0);
  std::string_view best;
  double best_d = 0;
  for (std::size_t i = 0; i < kAirports.size(); ++i) {
    const Airport& a = kAirports[i];
    const double dx = (a.lon - lon) * shrink;
    const double dy = a.lat - lat;
    const double d = dx * dx + dy * dy;
    if (i == 0 || std::strong_order(d, best_d) < 0) {
      best = a.code;
      best_d = d;
    }
  }
  return best;
}

std::string nearest_airport(const fs::path& game_folder, std::string_view map) {
  AirportCache& cache = airport_cache();
  std::lock_guard hold(cache.lock);
  const std::uint64_t now = ruvo_cfg::content_generation();
  if (!cache.filled || cache.generation != now) {
    cache.answers.clear();
    cache.generation = now;
    cache.filled = true;
  }
  const std::string key(map);
  if (const auto it = cache.answers.find(key); it != cache.answers.end()) return it->second;
  std::string code = compute(game_folder, map);
  // An answer computed while the content changed (the roots registered on
  // first use among them) is answered but not kept.
  if (ruvo_cfg::content_generation() == now) cache.answers.emplace(key, code);
  return code;
}

void reset_for_tests() {
  AirportCache& cache = airport_cache();
  std::lock_guard hold(cache.lock);
  cache.answers.clear();
  cache.filled = false;
}

}  // namespace ruvo_launcher_lib::airports
