// The airport list of Weather/ICAO.txt and its process-wide cache.
#include <algorithm>
#include <map>
#include <mutex>

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_content/weather_choice.hpp"

namespace ruvo_content::weather_choice {

namespace {

// Game folder -> its list, valid for one content generation: an ICAO.txt that
// a mod installs is seen as soon as the installer announces the change.
struct AirportCache {
  std::mutex lock;
  std::uint64_t generation = 0;
  std::map<std::filesystem::path, std::vector<Airport>> lists;
};

AirportCache& airport_cache() {
  static AirportCache cache;
  return cache;
}

// Brings the cache to `generation` unless it already holds a later one;
// answers whether it now stands at `generation`. Called under the lock.
bool cache_at(AirportCache& cache, std::uint64_t generation) {
  if (cache.generation < generation) {
    cache.lists.clear();
    cache.generation = generation;
  }
  return cache.generation == generation;
}

bool icao_code(std::string_view code) {
  return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::vector<Airport> airports_from_bytes(std::string_view bytes) {
  // A byte-order mark would otherwise stick to the first code and fail it.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::string text = ruvo_cfg::codepage::decode(bytes);

  std::vector<Airport> airports;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    const std::size_t separator = line.find(" - ");
    if (separator == std::string_view::npos) continue;
    const std::string_view place = ruvo_cfg::trim(line.substr(0, separator));
    std::string code = ascii_upper(place);
    if (!icao_code(code)) continue;
    std::string label(place);
    label += " - ";
    label += ruvo_cfg::trim(line.substr(separator + 3));
    airports.emplace_back(std::move(code), std::move(label));
  }

  const bool has_home = std::any_of(airports.begin(), airports.end(), [](const Airport& a) { return a.first == "EDDB"; });
  if (!has_home) airports.emplace_back("EDDB", "EDDB - Berlin Brandenburg");
  std::stable_sort(airports.begin(), airports.end(),
                   [](const Airport& a, const Airport& b) { return a.first < b.first; });
  // Of equal codes the first in the file stays.
  airports.erase(std::unique(airports.begin(), airports.end(),
                             [](const Airport& a, const Airport& b) { return a.first == b.first; }),
                 airports.end());
  return airports;
}

std::vector<Airport> metar_airports(const std::filesystem::path& game_folder) {
  AirportCache& cache = airport_cache();
  const std::uint64_t generation = ruvo_cfg::content_generation();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache_at(cache, generation)) {
      if (const auto it = cache.lists.find(game_folder); it != cache.lists.end()) return it->second;
    }
  }
  // Read without the lock; two threads asking at once both read and store equal lists.
  const auto file = ruvo_cfg::resolve_path(game_folder, "Weather/ICAO.txt");
  const auto bytes = ruvo_cfg::vfs::read(file);
  std::vector<Airport> airports = airports_from_bytes(bytes ? std::string_view(*bytes) : std::string_view());
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache_at(cache, generation)) cache.lists.insert_or_assign(game_folder, airports);
  }
  return airports;
}

}  // namespace ruvo_content::weather_choice
