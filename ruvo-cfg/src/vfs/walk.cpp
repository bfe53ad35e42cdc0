#include "ruvo_cfg/walk.hpp"

#include <algorithm>
#include <utility>

#include "vfs/content_paths.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/listing.hpp"
#include "ruvo_cfg/vfs.hpp"

namespace ruvo_cfg {

namespace detail {

std::optional<std::string> walk_within(std::string current, std::span<const std::string_view> components,
                                       const std::string* within) {
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string_view component = components[i];
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (within == nullptr || current != *within) pop_name(current);
      continue;
    }
    const std::vector<std::string>* names = listed_names(current, component);
    if (names == nullptr) return std::nullopt;
    if (names->size() == 1) {
      push_name(current, names->front());
      continue;
    }
    // Several names of one key (Maps and maps on a case-sensitive disk): the
    // first that holds the rest of the path wins, the exact spelling tried first.
    std::vector<std::string> candidates = *names;
    const auto exact = std::find(candidates.begin(), candidates.end(), component);
    if (exact != candidates.end()) std::iter_swap(candidates.begin(), exact);
    for (const std::string& candidate : candidates) {
      std::string next = current;
      push_name(next, candidate);
      if (auto found = walk_within(std::move(next), components.subspan(i + 1), within)) return found;
    }
    return std::nullopt;
  }
  return current;
}

std::optional<std::string> walk_existing(std::string base, std::span<const std::string_view> components,
                                         const RootSet& roots) {
  const bool climbs = std::find(components.begin(), components.end(), "..") != components.end();
  if (!climbs) return walk_within(std::move(base), components, nullptr);
  const std::size_t owner = owner_index(base, roots.keys);
  const std::string* within = owner == std::string_view::npos ? nullptr : &roots.keys[owner];
  return walk_within(std::move(base), components, within);
}

}  // namespace detail

namespace walk {

void pop_within(fs::path& current, const fs::path* within) {
  if (within != nullptr && paths_equal(current, *within)) return;
  std::string text = detail::normal(current);
  detail::pop_name(text);
  current = std::move(text);
}

std::optional<fs::path> resolve_within(const fs::path& base, std::span<const std::string_view> components,
                                       const fs::path* within) {
  const std::string limit = within == nullptr ? std::string() : detail::normal(*within);
  auto found = detail::walk_within(detail::normal(base), components, within == nullptr ? nullptr : &limit);
  if (!found) return std::nullopt;
  return fs::path(std::move(*found));
}

std::optional<fs::path> resolve_existing(const fs::path& base, std::span<const std::string_view> components) {
  auto found = detail::walk_existing(detail::normal(base), components, *detail::roots_snapshot());
  if (!found) return std::nullopt;
  return fs::path(std::move(*found));
}

namespace {

// The on-disk names of `name` in the folder, the exact one first. A folder
// the launcher made since the listing was cached is there in its exact name.
std::vector<std::string> names_on_disk(const fs::path& folder, std::string_view name) {
  std::vector<std::string> names = candidates_in_dir(folder, name);
  if (std::find(names.begin(), names.end(), name) == names.end() && vfs::exists(folder / std::string(name))) {
    names.insert(names.begin(), std::string(name));
  }
  return names;
}

// The longest existing part of `names` below `at`, each name in its on-disk
// spelling (of several, the one that leads furthest, the exact one on a
// tie), then the rest as written; with how many names were found.
std::pair<std::size_t, fs::path> furthest(const fs::path& at, std::span<const std::string_view> names) {
  if (names.empty()) return {0, at};
  std::pair<std::size_t, fs::path> best{0, fs::path()};
  bool found = false;
  for (const std::string& on_disk : names_on_disk(at, names.front())) {
    auto [depth, path] = furthest(at / on_disk, names.subspan(1));
    if (!found || depth + 1 > best.first) best = {depth + 1, std::move(path)};
    found = true;
  }
  if (found) return best;
  fs::path rest = at;
  for (const std::string_view name : names) rest /= std::string(name);
  return {0, std::move(rest)};
}

}  // namespace

std::vector<fs::path> spellings(const fs::path& folder, std::string_view name) {
  std::vector<fs::path> out;
  for (const std::string& on_disk : names_on_disk(folder, name)) out.push_back(folder / on_disk);
  if (out.empty()) out.push_back(folder / std::string(name));
  return out;
}

fs::path as_on_disk(const fs::path& folder, std::string_view relative) {
  std::vector<std::string_view> names;
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    if (end > start) names.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return furthest(folder, names).second;
}

}  // namespace walk

}  // namespace ruvo_cfg
