/*
 * Keeps the process-wide, ordered list of content roots and looks game paths up across them. A
 * change to the list is made under the exclusive lock, raises the version and is followed by
 * content_changed, which raises the generation and drops the shared listings. Lookups do not hold
 * that lock while they walk folders: they take the calling thread's snapshot and walk the path's
 * components from one root after another in list order, so earlier roots come first.
 */
#include "ruvo_cfg/content_roots.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "vfs/content_paths.hpp"
#include "ruvo_cfg/name_key.hpp"
#include "ruvo_cfg/vfs.hpp"

namespace ruvo_cfg {

namespace {

// `version` moves with every change of `list` and only under the exclusive
// lock, so a thread can tell from one atomic load whether its snapshot is old.
struct Roots {
  std::shared_mutex mutex;
  std::vector<fs::path> list;
  std::atomic<std::uint64_t> version{0};
};

Roots& roots_state() {
  static Roots roots;
  return roots;
}

// Apart from the roots' version, because content_changed can also be called with the list
// unchanged; that outdates listings but not root snapshots.
std::atomic<std::uint64_t> generation{0};

struct ThreadRoots {
  std::uint64_t version = std::numeric_limits<std::uint64_t>::max();
  std::shared_ptr<const detail::RootSet> roots;
};

thread_local ThreadRoots thread_roots;

// Tests for an equal root, not for one that contains the path, so "/a/" counts as present when
// "/a" is listed. The caller must hold the lock.
bool holds(const std::vector<fs::path>& list, const fs::path& root) {
  return std::any_of(list.begin(), list.end(), [&](const fs::path& r) { return paths_equal(r, root); });
}

}  // namespace

namespace detail {

std::shared_ptr<const RootSet> roots_snapshot() {
  Roots& state = roots_state();
  ThreadRoots& mine = thread_roots;
  if (mine.roots == nullptr || mine.version != state.version.load(std::memory_order_acquire)) {
    auto set = std::make_shared<RootSet>();
    {
      std::shared_lock lock(state.mutex);
      set->paths = state.list;
      // Read under the same lock as the list, so the two belong together. Writers change both
      // under the exclusive lock, which is why a relaxed load is enough here.
      mine.version = state.version.load(std::memory_order_relaxed);
    }
    for (const fs::path& root : set->paths) set->keys.push_back(normal(root));
    mine.roots = std::move(set);
  }
  return mine.roots;
}

}  // namespace detail

std::vector<fs::path> content_roots() {
  Roots& state = roots_state();
  std::shared_lock lock(state.mutex);
  return state.list;
}

void add_content_root(fs::path root) {
  {
    Roots& state = roots_state();
    std::unique_lock lock(state.mutex);
    // A root already listed keeps its place, and neither the version nor the generation moves.
    if (holds(state.list, root)) return;
    state.list.push_back(std::move(root));
    state.version.fetch_add(1, std::memory_order_release);
  }
  // Called after the block has released the roots lock, so the listing cache's lock is not taken
  // while that one is held.
  content_changed();
}

void add_content_root_before(fs::path root, const fs::path& before) {
  {
    Roots& state = roots_state();
    std::unique_lock lock(state.mutex);
    if (holds(state.list, root)) return;
    const auto at = std::find_if(state.list.begin(), state.list.end(),
                                 [&](const fs::path& r) { return paths_equal(r, before); });
    // When `before` is not listed, the search gives the end and the root is appended.
    state.list.insert(at, std::move(root));
    state.version.fetch_add(1, std::memory_order_release);
  }
  content_changed();
}

void remove_content_root(const fs::path& root) {
  {
    Roots& state = roots_state();
    std::unique_lock lock(state.mutex);
    std::erase_if(state.list, [&](const fs::path& r) { return paths_equal(r, root); });
    state.version.fetch_add(1, std::memory_order_release);
  }
  content_changed();
}

void content_changed() {
  // The counter moves before the cache is cleared: a listing build that began earlier then sees
  // another generation and does not store its result after the clear.
  generation.fetch_add(1, std::memory_order_acq_rel);
  detail::forget_listings();
}

std::uint64_t content_generation() { return generation.load(std::memory_order_acquire); }

void reset_content_roots() {
  {
    Roots& state = roots_state();
    std::unique_lock lock(state.mutex);
    state.list.clear();
    state.version.fetch_add(1, std::memory_order_release);
  }
  content_changed();
}

std::optional<std::pair<fs::path, fs::path>> find_in_roots(std::string_view game_path) {
  const auto components = windows_components(game_path);
  const auto roots = detail::roots_snapshot();
  for (std::size_t i = 0; i < roots->keys.size(); ++i) {
    if (auto found = detail::walk_existing(roots->keys[i], components, *roots)) {
      // The root is returned as it was added, while the found path is built from its normal text.
      return std::pair{roots->paths[i], fs::path(std::move(*found))};
    }
  }
  return std::nullopt;
}

std::vector<fs::path> content_dirs(std::string_view game_path) {
  const auto components = windows_components(game_path);
  const auto roots = detail::roots_snapshot();
  std::vector<fs::path> dirs;
  for (const std::string& root : roots->keys) {
    auto found = detail::walk_existing(root, components, *roots);
    if (found && vfs::is_dir(*found)) dirs.emplace_back(std::move(*found));
  }
  return dirs;
}

std::vector<fs::path> read_dir_merged(std::string_view game_path) {
  std::vector<fs::path> out;
  std::unordered_set<std::string> seen;
  for (const fs::path& dir : content_dirs(game_path)) {
    const auto entries = vfs::list_dir(dir);
    if (!entries) continue;
    for (const vfs::DirEntry& entry : *entries) {
      // The first entry with a given key wins, so a file in an earlier root hides its namesakes in
      // later ones. A folder that cannot be listed is skipped.
      if (seen.insert(name_key(entry.name)).second) out.push_back(dir / entry.name);
    }
  }
  return out;
}

// With roots "/a" and "/b", the folder "/a/maps" gives the name "maps", which is then looked up
// below both. Results follow root order, so the given folder need not come first; it is returned
// alone when no root holds it or nothing is found.
std::vector<fs::path> mirrored_dirs(const fs::path& folder) {
  const auto roots = detail::roots_snapshot();
  const std::string path = detail::normal(folder);
  const std::size_t owner = detail::owner_index(path, roots->keys);
  if (owner == std::string_view::npos) return {folder};
  const std::vector<std::string> names = detail::text_names_below(path, roots->keys[owner]);
  // These are views into `names`, which must stay unchanged until the walks are done.
  const std::vector<std::string_view> components(names.begin(), names.end());
  std::vector<std::string> found;
  for (const std::string& root : roots->keys) {
    auto candidate = detail::walk_existing(root, components, *roots);
    if (!candidate || !vfs::is_dir(*candidate)) continue;
    if (std::find(found.begin(), found.end(), *candidate) == found.end()) found.push_back(std::move(*candidate));
  }
  if (found.empty()) return {folder};
  return std::vector<fs::path>(found.begin(), found.end());
}

}  // namespace ruvo_cfg
