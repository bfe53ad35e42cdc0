#include "ruvo_cfg/resolve_path.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "vfs/content_paths.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/listing.hpp"
#include "ruvo_cfg/name_key.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/walk.hpp"

namespace ruvo_cfg {

namespace {

using Answers = std::unordered_map<std::string, bool, Listing::Hash, std::equal_to<>>;

// The guard's answers hold for one content generation only: a pack installed
// later must be judged afresh, or its files would mix into another vehicle
// of the same folder name, which is what the guard exists to prevent.
struct GuardCache {
  std::shared_mutex mutex;
  std::uint64_t generation = 0;
  Answers answers;
};

GuardCache& guard_cache() {
  static GuardCache cache;
  return cache;
}

// Per-thread copy of the answers, for the same reason as the listings': the
// parallel vehicle scan asks the guard for every file of every bus.
struct ThreadAnswers {
  std::uint64_t generation = std::numeric_limits<std::uint64_t>::max();
  Answers answers;
};

thread_local ThreadAnswers thread_answers;

bool is_vehicles(std::string_view name) {
  constexpr std::string_view kVehicles = "vehicles";
  return name.size() == kVehicles.size() && std::equal(name.begin(), name.end(), kVehicles.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

std::vector<std::string_view> split_package(std::string_view package) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= package.size()) {
    std::size_t end = package.find('/', i);
    if (end == std::string_view::npos) end = package.size();
    parts.push_back(package.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

bool compute_overlay(const std::string& root, const std::string& owner, std::string_view package,
                     const detail::RootSet& roots) {
  const auto parts = split_package(package);
  const auto owners_pack = detail::walk_existing(owner, parts, roots);
  if (!owners_pack || !vfs::is_dir(*owners_pack)) return true;
  const std::set<std::string> mine = package_definitions(root, package);
  if (mine.empty()) return true;
  const std::set<std::string> owners = package_definitions(owner, package);
  return std::includes(owners.begin(), owners.end(), mine.begin(), mine.end());
}

// Whether `root` may stand in for `owner` inside the vehicle package.
bool overlays_package(const std::string& root, const std::string& owner, std::string_view package,
                      const detail::RootSet& roots) {
  const std::uint64_t generation = content_generation();
  std::string key = root;
  key += '\0';
  key += owner;
  key += '\0';
  key += package;

  ThreadAnswers& mine = thread_answers;
  if (mine.generation != generation) {
    mine.answers.clear();
    mine.generation = generation;
  }
  if (const auto it = mine.answers.find(key); it != mine.answers.end()) return it->second;

  GuardCache& shared = guard_cache();
  std::optional<bool> answer;
  {
    std::shared_lock lock(shared.mutex);
    if (shared.generation == generation) {
      if (const auto it = shared.answers.find(key); it != shared.answers.end()) answer = it->second;
    }
  }
  if (!answer) {
    answer = compute_overlay(root, owner, package, roots);  // no lock held while folders are read
    std::unique_lock lock(shared.mutex);
    if (shared.generation < generation) {
      shared.answers.clear();
      shared.generation = generation;
    }
    if (shared.generation == generation) shared.answers.insert_or_assign(key, *answer);
  }
  mine.answers.emplace(std::move(key), *answer);
  return *answer;
}

// "Vehicles/<pack>" when the base and the game path together lead into a
// vehicle pack folder.
std::optional<std::string> vehicle_package(const std::string& base, const std::string& owner,
                                           std::span<const std::string_view> components) {
  std::vector<std::string> names = detail::text_names_below(base, owner);
  for (const std::string_view component : components) {
    if (component == "..") {
      if (!names.empty()) names.pop_back();
    } else {
      names.emplace_back(component);
    }
  }
  if (names.size() < 3 || !is_vehicles(names[0])) return std::nullopt;
  return "Vehicles/" + names[1];
}

// The base's place in another root (see mirrored_base), on normal texts;
// `current` are the registered roots, which limit the walk's "..".
std::optional<std::string> mirror(const std::string& base, const std::string& owner, const std::string& other,
                                  const detail::RootSet& current) {
  if (other == owner) return std::nullopt;
  const std::vector<std::string> names = detail::text_names_below(base, owner);
  const std::vector<std::string_view> components(names.begin(), names.end());
  if (auto found = detail::walk_existing(other, components, current)) return found;
  std::string place = other;
  for (const std::string_view name : detail::names_below(base, owner)) detail::push_name(place, name);
  return place;
}

std::optional<std::string> walk_from_mirror(const std::string& base, std::size_t owner, std::size_t other,
                                            const detail::RootSet& roots,
                                            std::span<const std::string_view> components) {
  auto place = mirror(base, roots.keys[owner], roots.keys[other], roots);
  if (!place) return std::nullopt;
  return detail::walk_existing(std::move(*place), components, roots);
}

bool exists(const std::string& path) { return vfs::exists(path.empty() ? fs::path(".") : fs::path(path)); }

}  // namespace

std::optional<fs::path> mirrored_base(const fs::path& base, const fs::path& other_root,
                                      std::span<const fs::path> roots) {
  const fs::path* owner = owner_root(base, roots);
  if (owner == nullptr) return std::nullopt;
  auto place = mirror(detail::normal(base), detail::normal(*owner), detail::normal(other_root),
                      *detail::roots_snapshot());
  if (!place) return std::nullopt;
  return fs::path(std::move(*place));
}

std::set<std::string> package_definitions(const fs::path& root, std::string_view package) {
  std::set<std::string> definitions;
  const auto folder = walk::resolve_existing(root, split_package(package));
  if (!folder) return definitions;
  const auto entries = vfs::list_dir(*folder);
  if (!entries) return definitions;
  for (const vfs::DirEntry& entry : *entries) {
    if (entry.is_dir) continue;
    std::string key = name_key(entry.name);
    if (key.ends_with(".bus") || key.ends_with(".rvh") || key.ends_with(".zug")) definitions.insert(std::move(key));
  }
  return definitions;
}

fs::path resolve_path(const fs::path& base_path, std::string_view game_path) {
  const std::vector<std::string_view> components = windows_components(game_path);
  const auto roots_copy = detail::roots_snapshot();
  const detail::RootSet& roots = *roots_copy;
  const std::string base = detail::normal(base_path);
  const std::size_t owner = detail::owner_index(base, roots.keys);
  const bool layered = owner != std::string_view::npos && roots.keys.size() >= 2;
  const std::string* owner_key = owner == std::string_view::npos ? nullptr : &roots.keys[owner];

  // Roots ahead of the base's own root lay their files over it.
  if (layered) {
    const auto package = vehicle_package(base, *owner_key, components);
    for (std::size_t i = 0; i < owner; ++i) {
      if (package && !overlays_package(roots.keys[i], *owner_key, *package, roots)) continue;
      if (auto found = walk_from_mirror(base, owner, i, roots, components)) return *found;
    }
  }

  // Direct walk. A name spelled as on disk is answered by the cached listing
  // alone; only a name the listing lacks costs a look at the disk. A path all
  // of whose names came from listings is known to exist without asking again.
  std::string current = base;
  bool known_to_exist = false;
  for (const std::string_view component : components) {
    if (component == "..") {
      if (owner_key == nullptr || current != *owner_key) detail::pop_name(current);
      continue;
    }
    const std::vector<std::string>* names = detail::listed_names(current, component);
    if (names != nullptr && std::find(names->begin(), names->end(), component) != names->end()) {
      detail::push_name(current, component);
      known_to_exist = true;
      continue;
    }
    std::string next = current;
    detail::push_name(next, component);
    if (exists(next)) {
      current = std::move(next);
      known_to_exist = true;
      continue;
    }
    if (names != nullptr) {
      // The cache was not called since `names` was taken, so it is still valid.
      detail::push_name(current, names->front());
      known_to_exist = true;
      continue;
    }
    current = std::move(next);
    known_to_exist = false;
  }
  if (known_to_exist || exists(current)) return current;

  if (auto found = detail::walk_existing(base, components, roots)) return *found;

  // Files missing from the base's own tree may come from any other root.
  if (layered) {
    for (std::size_t i = 0; i < roots.keys.size(); ++i) {
      if (i == owner) continue;
      if (auto found = walk_from_mirror(base, owner, i, roots, components)) return *found;
    }
  }
  return current;
}

std::optional<std::string> missing_vehicle_pack(const fs::path& path) {
  const auto roots = detail::roots_snapshot();
  const std::string key = detail::normal(path);
  const std::size_t owner = detail::owner_index(key, roots->keys);
  if (owner == std::string_view::npos) return std::nullopt;
  std::vector<std::string> names = detail::text_names_below(key, roots->keys[owner]);
  if (names.size() < 3 || !is_vehicles(names[0])) return std::nullopt;
  const std::string_view pack[] = {"Vehicles", names[1]};
  for (const std::string& root : roots->keys) {
    const auto found = detail::walk_existing(root, pack, *roots);
    if (found && vfs::is_dir(*found)) return std::nullopt;
  }
  return std::move(names[1]);
}

}  // namespace ruvo_cfg
