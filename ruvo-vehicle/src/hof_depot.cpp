#include "ruvo_vehicle/hof_depot.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_vehicle::hof {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHofExtension = ".hof";

bool is_hof_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && ruvo_cfg::equals_ascii_nocase(name.substr(dot), kHofExtension);
}

struct NamedPath {
  std::string name;  // the file name as text, invalid UTF-8 replaced
  fs::path path;
};

std::string file_name_text(const fs::path& path) { return ruvo_cfg::path_text(path.filename()); }

std::vector<fs::path> paths_by_name(std::vector<NamedPath> files) {
  std::stable_sort(files.begin(), files.end(), [](const NamedPath& a, const NamedPath& b) { return a.name < b.name; });
  std::vector<fs::path> out;
  out.reserve(files.size());
  for (NamedPath& f : files) out.push_back(std::move(f.path));
  return out;
}

struct SharedCache {
  std::mutex lock;
  std::uint64_t generation = 0;
  SharedHofs list;
};

// Depot name (trimmed) -> the HOF file found for it; null when none was.
struct FoundCache {
  std::mutex lock;
  std::uint64_t generation = 0;
  std::unordered_map<std::string, std::shared_ptr<const fs::path>> found;
};

// The folders of a game folder across the roots, sorted by name.
std::vector<fs::path> game_subfolders(std::string_view game_folder) {
  std::vector<NamedPath> folders;
  for (fs::path& p : ruvo_cfg::read_dir_merged(game_folder)) {
    if (ruvo_cfg::vfs::is_dir(p)) folders.push_back(NamedPath{file_name_text(p), std::move(p)});
  }
  return paths_by_name(std::move(folders));
}

std::optional<Hof> search_everywhere(std::string_view depot_name) {
  for (const std::string_view game_folder : {"maps", "Vehicles"}) {
    for (const fs::path& folder : game_subfolders(game_folder)) {
      if (auto hof = depot_in(folder, depot_name)) return hof;
    }
  }
  return std::nullopt;
}

}  // namespace

SharedHofs shared_hofs() {
  static SharedCache SHARED;
  SharedCache& cache = SHARED;
  // Held while the list is rebuilt: callers of one generation wait for one listing.
  const std::lock_guard hold(cache.lock);
  const std::uint64_t generation = ruvo_cfg::content_generation();
  if (cache.list && cache.generation == generation) return cache.list;
  std::vector<NamedPath> files;
  std::unordered_set<std::string> seen;
  for (fs::path& p : ruvo_cfg::read_dir_merged("HOFs")) {
    if (!is_hof_file_name(p.filename().native())) continue;
    std::string name = file_name_text(p);
    if (seen.insert(name).second) files.push_back(NamedPath{std::move(name), std::move(p)});
  }
  cache.list = std::make_shared<const std::vector<fs::path>>(paths_by_name(std::move(files)));
  cache.generation = generation;
  return cache.list;
}

std::vector<fs::path> depot_files(const fs::path& folder) {
  std::unordered_set<std::string> seen;
  std::vector<NamedPath> own;
  for (const fs::path& dir : ruvo_cfg::mirrored_dirs(folder)) {
    for (fs::path& p : ruvo_cfg::vfs::read_dir_paths(dir)) {
      if (!is_hof_file_name(p.filename().native())) continue;
      std::string name = file_name_text(p);
      if (seen.insert(name).second) own.push_back(NamedPath{std::move(name), std::move(p)});  // the front root wins
    }
  }
  std::vector<fs::path> out = paths_by_name(std::move(own));
  const SharedHofs shared = shared_hofs();
  for (const fs::path& p : *shared) {
    if (seen.insert(file_name_text(p)).second) out.push_back(p);  // a file of the folder hides a shared one
  }
  return out;
}

std::optional<Hof> depot_in(const fs::path& folder, std::string_view depot_name) {
  const std::string_view wanted = ruvo_cfg::trim(depot_name);
  if (wanted.empty()) return std::nullopt;
  const std::vector<fs::path> files = depot_files(folder);
  for (const fs::path& f : files) {
    const std::string name = file_name_text(f);
    const std::string_view stem = std::string_view(name).substr(0, name.size() - kHofExtension.size());
    if (ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(stem), wanted)) {
      if (auto hof = Hof::load(f)) return std::move(*hof);
      break;  // an unreadable file of that name: try the display names
    }
  }
  for (const fs::path& f : files) {
    const Name name = Hof::read_name(f);
    if (name && ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(*name), wanted)) {
      if (auto hof = Hof::load(f)) return std::move(*hof);
    }
  }
  return std::nullopt;
}

std::optional<Hof> depot_anywhere(std::string_view depot_name) {
  const std::string key(ruvo_cfg::trim(depot_name));
  if (key.empty()) return std::nullopt;  // no folder can name it
  static FoundCache FOUND;
  FoundCache& cache = FOUND;
  std::uint64_t generation = 0;
  bool known = false;
  std::shared_ptr<const fs::path> found;
  {
    const std::lock_guard hold(cache.lock);
    generation = ruvo_cfg::content_generation();
    if (cache.generation != generation) {
      cache.found.clear();
      cache.generation = generation;
    } else if (const auto it = cache.found.find(key); it != cache.found.end()) {
      known = true;
      found = it->second;
    }
  }
  if (known) {
    if (!found) return std::nullopt;
    auto hof = Hof::load(*found);  // a file gone since stays the answer: no new search
    if (!hof) return std::nullopt;
    return std::move(*hof);
  }
  std::optional<Hof> hof = search_everywhere(key);
  const std::lock_guard hold(cache.lock);
  // A change announced since the lookup may have made this answer stale: it
  // is given to this caller only.
  if (cache.generation == generation) {
    cache.found.insert_or_assign(key, hof ? std::make_shared<const fs::path>(hof->path) : nullptr);
  }
  return hof;
}

}  // namespace ruvo_vehicle::hof
