/*
 * Chooses the HOF for a bus from the map, the date and, if given, the line to be driven. Finding
 * out which depots serve a line means loading depot files, so those answers are cached until the
 * content generation changes. The choice weighs the map's depot on the date, the depots beside the
 * bus or the map that serve the line, and the bus's own list. A depot that serves the line goes
 * before the map's HOF when the latter is not known to serve it.
 */
#include "ruvo_launcher_lib/catalog/hof_choice.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "catalog/listing.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_map/chrono.hpp"
#include "ruvo_vehicle/hof.hpp"
#include "ruvo_vehicle/hof_depot.hpp"
#include "ruvo_vehicle/hof_words.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;
using ruvo_cfg::equals_ascii_nocase;

// Answers kept until the content generation moves: the first use after a
// change starts over, so a HOF installed for a line is found without a
// restart. The generation is read under the lock, so the cache only moves
// forward; an answer computed while a change was announced is not kept.
template <class V>
class GenerationCache {
 public:
  // Hands out the generation on a miss too. The caller computes its answer without the lock and
  // gives that generation back to store, which can then tell whether the content changed
  // meanwhile.
  std::optional<V> find(const std::string& key, std::uint64_t& generation) {
    std::lock_guard hold(lock_);
    follow();
    generation = generation_;
    const auto it = answers_.find(key);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }
  void store(const std::string& key, V value, std::uint64_t generation) {
    std::lock_guard hold(lock_);
    follow();
    // After a miss in generation 7 and a change to 8 during the computation, follow has moved
    // generation_ to 8, so the answer from 7 is dropped.
    if (generation == generation_) answers_.insert_or_assign(key, std::move(value));
  }
  void clear() {
    std::lock_guard hold(lock_);
    answers_.clear();
  }

 private:
  // The caller must hold lock_; taking it here again would lock a non-recursive mutex twice.
  void follow() {
    const std::uint64_t now = ruvo_cfg::content_generation();
    if (now != generation_) {
      answers_.clear();
      generation_ = now;
    }
  }
  std::mutex lock_;
  std::uint64_t generation_ = 0;
  std::unordered_map<std::string, V> answers_;
};

// A static inside the function is built at the first call, and the language makes that safe when
// several threads call at once.
GenerationCache<ServesLine>& served_lines() {
  static GenerationCache<ServesLine> cache;
  return cache;
}

GenerationCache<std::vector<std::string>>& names_with_lines() {
  static GenerationCache<std::vector<std::string>> cache;
  return cache;
}

// Texts joined so that no two different lists give the same key.
std::string key_of(std::initializer_list<std::string_view> parts) {
  std::string key;
  for (std::string_view p : parts) {
    // The length in front keeps the parts apart: "ab", "c" gives "2:ab1:c" and "a", "bc" gives
    // "1:a2:bc", where plain joining would give "abc" for both.
    key += std::to_string(p.size());
    key += ':';
    key += p;
  }
  return key;
}

bool same_name(std::string_view a, std::string_view b) { return equals_ascii_nocase(a, b); }

// The map's folder name: its file without every trailing "/global.cfg", the part after the last "/".
std::string folder_name(std::string_view file) {
  // "maps/Town/global.cfg" is cut to "maps/Town" and gives "Town"; a text without a slash is
  // returned whole.
  constexpr std::string_view kGlobal = "/global.cfg";
  while (file.ends_with(kGlobal)) file.remove_suffix(kGlobal.size());
  const auto slash = file.rfind('/');
  return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

// The map's depot HOF on the date, else the map listing's.
std::string map_hof_on(const MapInfo& map, std::string_view date) {
  // Whatever fails on the way, be it the path, the roots check, the date or the depot lookup, ends
  // in the map listing's HOF, so the caller never has to handle an error.
  auto file = resolve_content(map.file);
  if (!file || !file->has_parent_path() || !detail::Listing{std::nullopt, bases(), {}}.inside_roots(*file)) {
    return map.hof;
  }
  const auto code = ruvo_map::ailists::date_code(date);
  if (!code) return map.hof;
  auto hof = ruvo_map::ailists::depot_hof_on(file->parent_path(), *code);
  return hof && !hof->empty() ? *hof : map.hof;
}

std::optional<std::size_t> closest(const std::vector<std::string>& candidates, const std::vector<std::string>& wanted) {
  return ruvo_vehicle::hof::closest_name(candidates, wanted);
}

}  // namespace

ServesLine depot_has_line(std::string_view depot_name, std::string_view line) {
  // Depot names that differ in ASCII case or outer blanks share an entry. The line goes in as
  // written.
  const std::string key = key_of({ruvo_cfg::ascii_lower(ruvo_cfg::trim(depot_name)), line});
  std::uint64_t generation = 0;
  if (auto known = served_lines().find(key, generation)) return *known;
  const auto hof = ruvo_vehicle::hof::depot_anywhere(depot_name);
  // Unknown means that no such depot was found, which is not the same as a depot found without the
  // line. All three answers are cached.
  const ServesLine answer = !hof ? ServesLine::unknown : (hof->has_line(line) ? ServesLine::yes : ServesLine::no);
  served_lines().store(key, answer, generation);
  return answer;
}

std::vector<std::string> depot_names_with_line(const fs::path& game_folder, std::string_view file,
                                               std::string_view line) {
  const std::string key = key_of({ruvo_cfg::path_key_text(game_folder), file, line});
  std::uint64_t generation = 0;
  if (auto known = names_with_lines().find(key, generation)) return *known;

  std::vector<std::string> names;
  const fs::path resolved = ruvo_cfg::resolve_path(game_folder, file);
  // A file named with ".." is never looked beside outside the game's folders.
  std::vector<fs::path> roots = bases();
  // Without any content roots the game folder itself becomes the boundary for the check below.
  if (roots.empty()) roots.push_back(game_folder);
  if (resolved.has_parent_path() && detail::Listing{std::nullopt, roots, {}}.inside_roots(resolved)) {
    std::vector<ruvo_vehicle::hof::Hof> serving;
    for (const fs::path& p : ruvo_vehicle::hof::depot_files(resolved.parent_path())) {
      auto hof = ruvo_vehicle::hof::Hof::load(p);
      if (hof && hof->has_line(line)) serving.push_back(std::move(*hof));
    }
    // The depots with the most information trips come first, and equal ones keep the order of the
    // files. default_hof relies on this when it falls back to the first name.
    std::stable_sort(serving.begin(), serving.end(),
                     [](const auto& a, const auto& b) { return a.info_trips.size() > b.info_trips.size(); });
    for (const auto& hof : serving) names.emplace_back(ruvo_cfg::trim(hof.name));
  }
  // An empty list is stored as well, so a file with no serving depot is not searched again in the
  // same generation.
  names_with_lines().store(key, names, generation);
  return names;
}

std::string default_hof(const std::optional<MapInfo>& map, const std::optional<VehicleInfo>& bus,
                        std::string_view date, std::optional<std::string_view> line) {
  const std::string map_hof = map ? map_hof_on(*map, date) : std::string();
  // Without a bus there is no list to match against, so the line is not considered and the result
  // may be empty.
  if (!bus) return map_hof;

  const std::vector<std::string>& bus_hofs = bus->hofs;
  std::vector<std::string> map_names;
  if (map) map_names = {map->name, map->friendly, folder_name(map->file)};

  // Without a line the root is not asked for; the failed result lets the tests below treat both
  // cases alike.
  const auto game = line ? root() : ruvo_cfg::Result<fs::path>(ruvo_cfg::fail("no line"));
  std::vector<std::string> line_hofs;
  if (line && game) line_hofs = depot_names_with_line(*game, bus->file, *line);
  // Unknown counts as not serving, just like no.
  const bool map_serves = line && !map_hof.empty() && depot_has_line(map_hof, *line) == ServesLine::yes;
  // The map's folder is searched only if the bus's folder has no depot for the line and the map's
  // HOF is not known to serve it.
  if (line_hofs.empty() && map && line && game && !map_serves) {
    line_hofs = depot_names_with_line(*game, map->file, *line);
  }

  // With the map's HOF "A" not known to serve the line, the list "B", "C" points elsewhere. The
  // list "B", "A" does not, because the map's HOF is among the names, and the choice goes on
  // below.
  const bool line_points_elsewhere =
      !map_serves && !line_hofs.empty() &&
      std::none_of(line_hofs.begin(), line_hofs.end(), [&](const std::string& h) { return same_name(h, map_hof); });
  if (line_points_elsewhere) {
    std::vector<std::string> wanted{map_hof};
    wanted.insert(wanted.end(), map_names.begin(), map_names.end());
    // The list is not empty here, so index 0 exists; it is the depot with the most information
    // trips.
    return line_hofs[closest(line_hofs, wanted).value_or(0)];
  }

  if (const auto it = std::find_if(bus_hofs.begin(), bus_hofs.end(),
                                   [&](const std::string& h) { return same_name(h, map_hof); });
      it != bus_hofs.end()) {
    // Returns the bus's own spelling, which may differ from the map's in case.
    return *it;
  }
  if (const auto at = closest(bus_hofs, {map_hof})) return bus_hofs[*at];
  // A HOF named by the map is kept even if the bus lists nothing like it. The guesses from the
  // map's names below are therefore reached only when the map gives no HOF.
  if (!map_hof.empty()) return map_hof;
  if (const auto at = closest(bus_hofs, map_names)) return bus_hofs[*at];
  if (!bus_hofs.empty()) return bus_hofs.front();
  return {};
}

void reset_hof_choice_for_tests() {
  served_lines().clear();
  names_with_lines().clear();
}

}  // namespace ruvo_launcher_lib
