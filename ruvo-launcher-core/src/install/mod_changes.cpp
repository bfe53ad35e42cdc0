// The steps switching and removing share: finding the mod's record (adopting
// found content), gathering what the map-usage analysis is told, moving a
// path, taking archives off the roots, and the three commands' entries.
#include "ruvo_launcher_lib/install/mod_changes.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "base/links_out.hpp"
#include "base/path_text.hpp"
#include "install/mod_changes_detail.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/map_uses.hpp"
#include "ruvo_launcher_lib/install/own_files.hpp"
#include "ruvo_launcher_lib/install/plan.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"

namespace ruvo_launcher_lib {

namespace {

ruvo_cfg::Error missing_content_folder() { return ruvo_cfg::Error(tr("no game binary configured, so no content folder")); }

}  // namespace

// Like the two commands below, looks up the content folder on each call and fails before any
// record is read when there is none.
ruvo_cfg::Result<std::string> mod_set_enabled(std::string_view id, bool on) {
  const auto content = content_dir();
  if (!content) return ruvo_cfg::fail(missing_content_folder());
  return mods::set_enabled(*content, id, on);
}

ruvo_cfg::Result<map_uses::Plan> mod_remove_preview(std::string_view id) {
  const auto content = content_dir();
  if (!content) return ruvo_cfg::fail(missing_content_folder());
  return mods::remove_preview(*content, id);
}

ruvo_cfg::Result<std::string> mod_remove(std::string_view id) {
  const auto content = content_dir();
  if (!content) return ruvo_cfg::fail(missing_content_folder());
  return mods::remove(*content, id);
}

}  // namespace ruvo_launcher_lib

namespace ruvo_launcher_lib::mods {

namespace {

using ruvo_launcher_lib::detail::path_text;
using ruvo_launcher_lib::detail::starts_with_components;

// `substr` stops at the end of a short path, so "arch" is simply unequal. The case of the folder
// name does not matter.
bool is_archive_path(std::string_view p) { return ruvo_cfg::ascii_lower(p.substr(0, 9)) == "archives/"; }

bool is_folder_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Follows links, so a link without a target counts as missing here, whereas `remove_in::here`
// reports it as present.
bool exists_following(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// "incomplete" findings about the content folder's archives: a folder that
// cannot be listed, or a zip file that is not mounted.
bool archives_unknown(const fs::path& content, const std::vector<fs::path>& roots) {
  const fs::path folder = content / "Archives";
  // No archive folder means no unknown archives, which is different from a folder that cannot be
  // listed.
  if (!remove_in::here(folder)) return false;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return true;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return true;
    const fs::path& zip = it->path();
    if (ruvo_cfg::ascii_lower(zip.extension().native()) != ".zip") continue;
    // An archive counts as mounted when some root is its path or lies below it.
    const bool mounted =
        std::any_of(roots.begin(), roots.end(), [&](const fs::path& r) { return starts_with_components(r, zip); });
    if (!mounted) return true;
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop, so that
  // error is seen only here.
  return ec.operator bool();
}

}  // namespace

namespace remove_in {

// Looks at the entry itself and not at what it links to, so a link with a missing target is still
// here.
bool here(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Gives the first path present below `first`, paired with its counterpart below `second`; whether
// the counterpart exists is not looked at.
std::optional<std::pair<fs::path, fs::path>> first_pair(const std::vector<std::string>& paths, const fs::path& first,
                                                        const fs::path& second) {
  for (const std::string& p : paths) {
    if (here(first / p)) return std::pair{first / p, second / p};
  }
  return std::nullopt;
}

}  // namespace remove_in

// Returns the mod's index in `registry.mods`. An id starting with "found-loose:" or "found:" names
// content without a record: a new record is appended and its index returned. That changes only the
// registry in memory; saving it is up to the caller.
ruvo_cfg::Result<std::size_t> take(const fs::path& content, Registry& registry, std::string_view id) {
  for (std::size_t i = 0; i < registry.mods.size(); ++i) {
    if (registry.mods[i].id == id) return i;
  }
  constexpr std::string_view kLoose = "found-loose:";
  if (id.size() > 11 && id.starts_with(kLoose)) {
    const std::string top(id.substr(kLoose.size()));
    const bool known_top = std::any_of(install::TOP_FOLDERS.begin(), install::TOP_FOLDERS.end(),
                                       [&](std::string_view t) { return ruvo_cfg::equals_ascii_nocase(t, top); });
    std::vector<std::string> files;
    if (known_top) {
      // Paths already recorded by a mod, in ASCII lower case, so that adopting loose files does
      // not claim a file twice because of its spelling.
      std::unordered_set<std::string> claimed;
      for (const Mod& m : registry.mods) {
        for (const std::string& p : m.paths) claimed.insert(ruvo_cfg::ascii_lower(p));
      }
      files = loose_files(content, top, [&](std::string_view rel) { return claimed.contains(ruvo_cfg::ascii_lower(rel)); });
    }
    // An unknown top folder ends here as well, since `files` was left empty for it.
    if (files.empty()) return ruvo_cfg::fail(fill(tr("no loose files in {folder}"), {{"folder", top}}));
    Mod mod;
    mod.name = top + " (loose files)";
    // The id is made before the record is added, against the mods already there.
    mod.id = new_id(registry.mods, mod.name);
    for (const std::string& f : files) mod.paths.push_back(top + "/" + f);
    mod.noted = true;
    registry.mods.push_back(std::move(mod));
    return registry.mods.size() - 1;
  }
  constexpr std::string_view kFound = "found:";
  if (id.size() < kFound.size() || !id.starts_with(kFound)) return ruvo_cfg::fail(fmt::format("no mod {}", id));
  const std::string rel(id.substr(kFound.size()));
  // The path comes straight from the id, so its form is checked first; a refused one never reaches
  // the file system.
  if (!install::check_installed_rel(rel) || !exists_following(content / rel)) {
    return ruvo_cfg::fail(fill(tr("{rel} is not in the content folder"), {{"rel", rel}}));
  }
  if (own_files::not_a_mod(content, rel)) return ruvo_cfg::fail(detail::not_a_mod_error(rel));
  Mod mod;
  // The last component becomes the name: "Maps/Foo" gives "Foo", and a path without a slash is
  // used whole.
  mod.name = rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
  mod.id = new_id(registry.mods, mod.name);
  mod.paths = {rel};
  mod.noted = true;
  registry.mods.push_back(std::move(mod));
  return registry.mods.size() - 1;
}

// Gathers what `map_uses::plan` needs: the mod's own maps, the maps found elsewhere, and the paths
// other mods record. Listing failures on the way end up in `scope.incomplete`, which makes the
// plan keep the mod's units. `index` must be valid, as `take` returns it.
map_uses::Plan plan_in(const fs::path& content, const Registry& registry, std::size_t index,
                       const std::vector<fs::path>& roots, bool deep) {
  const Mod& mod = registry.mods[index];
  const fs::path dis = disabled_dir(content, mod.id);
  map_uses::Scope scope;
  bool incomplete = false;

  // Serves twice: a map reached by two paths is added once, and the search for other maps below
  // leaves these out.
  std::unordered_set<std::string> own_keys;
  const auto add_own = [&](const fs::path& folder) {
    if (own_keys.insert(map_uses::key(folder)).second) scope.own_maps.push_back(folder);
  };
  for (const std::string& p : mod.paths) {
    if (ruvo_cfg::ascii_lower(p.substr(0, 5)) == "maps/") {
      // When the switched-off mod's folder lies aside, a folder of the same name in the content
      // folder is not the mod's and must count as another map. Otherwise whichever of the two
      // places holds a folder is taken.
      if (!mod.enabled && remove_in::here(dis / p)) {
        if (is_folder_at(dis / p)) add_own(dis / p);
      } else {
        for (const fs::path& candidate : {content / p, dis / p}) {
          if (is_folder_at(candidate)) add_own(candidate);
        }
      }
    } else if (is_archive_path(p)) {
      // Failures can be dropped here because the same roots are listed again below, where they do
      // set `incomplete`.
      bool ignored = false;
      for (const fs::path& r : roots) {
        if (!starts_with_components(r, content / p)) continue;
        if (const auto maps = map_uses::child(r, "maps", ignored)) {
          for (const fs::path& m : map_uses::subdirs(*maps, ignored)) add_own(m);
        }
      }
    }
  }

  std::vector<fs::path> map_folders;
  for (const fs::path& r : roots) {
    if (auto m = map_uses::child(r, "maps", incomplete)) map_folders.push_back(std::move(*m));
  }
  if (auto m = map_uses::child(content, "maps", incomplete)) map_folders.push_back(std::move(*m));
  // Maps of switched-off mods count as users too, since their mods may be switched on again and
  // need the scenery.
  for (const fs::path& d : map_uses::subdirs(content / "Mods" / "disabled", incomplete)) {
    if (auto m = map_uses::child(d, "maps", incomplete)) map_folders.push_back(std::move(*m));
  }
  std::unordered_set<std::string> seen_keys;
  for (const fs::path& folder : map_folders) {
    for (fs::path& map : map_uses::subdirs(folder, incomplete)) {
      std::string k = map_uses::key(map);
      // The content folder may also be among the roots, so a map can turn up twice; the resolved
      // key lets it through once. The own-map test comes first because the insert moves `k` away.
      if (own_keys.contains(k) || !seen_keys.insert(std::move(k)).second) continue;
      scope.other_maps.push_back(std::move(map));
    }
  }

  for (std::size_t i = 0; i < registry.mods.size(); ++i) {
    if (i == index) continue;
    const Mod& other = registry.mods[i];
    scope.other_mod_paths.insert(scope.other_mod_paths.end(), other.paths.begin(), other.paths.end());
    // Maps inside a switched-off mod's archive are treated as unknown, so one such mod is enough
    // to keep this mod's units.
    if (!other.enabled && std::any_of(other.paths.begin(), other.paths.end(), [](const std::string& p) { return is_archive_path(p); })) {
      incomplete = true;
    }
  }
  scope.mod_paths = mod.paths;
  scope.incomplete = incomplete || archives_unknown(content, roots);
  const Kind kind = kind_of(mod.paths);
  // A mod with neither map folders nor a map or archive kind gets an empty plan, without any map
  // being read.
  scope.relevant = !scope.own_maps.empty() || kind == Kind::Map || kind == Kind::Archive;

  map_uses::Plan plan = map_uses::plan(content, roots, scope, deep);
  // Counts only the unrecorded folders that would be freed, not the mod's own paths.
  for (const std::string& f : plan.freed) plan.bytes += size_of(content / f);
  return plan;
}

// A source that is not there is a success, so a recorded path already gone does not stop the rest
// of a change.
ruvo_cfg::Result<void> move_path(const fs::path& from, const fs::path& to) {
  if (!exists_following(from)) return {};
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) return ruvo_cfg::fail(fmt::format("creating {}: {}", path_text(to.parent_path()), ec.message()));
  // Checked beforehand because a POSIX rename silently replaces an existing file or an empty
  // folder.
  if (exists_following(to)) return ruvo_cfg::fail(fill(tr("{path} is in the way"), {{"path", path_text(to)}}));
  // A rename cannot cross file systems; that case comes back as an error and leaves the source
  // where it was.
  fs::rename(from, to, ec);
  if (ec) return ruvo_cfg::fail(fmt::format("moving {} to {}: {}", path_text(from), path_text(to), ec.message()));
  return {};
}

// Takes off the roots at or below each recorded archive; the mod's other paths are passed over.
void unmount(const fs::path& content, const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    if (!is_archive_path(p)) continue;
    for (const fs::path& r : ruvo_cfg::content_roots()) {
      if (starts_with_components(r, content / p)) ruvo_cfg::remove_content_root(r);
    }
  }
}

// The registry is a local copy, so a record that `take` adopts for the preview is dropped again on
// return. The plan is a deep one, so unrecorded folders are listed too.
ruvo_cfg::Result<map_uses::Plan> remove_preview(const fs::path& content, std::string_view id) {
  Registry registry = load(content);
  auto index = take(content, registry, id);
  if (!index) return ruvo_cfg::fail(index.error());
  // Comes before `plan_in`, which builds file system paths from the record's id and paths.
  if (auto checked = detail::check_record(registry.mods[*index]); !checked) return ruvo_cfg::fail(checked.error());
  return plan_in(content, registry, *index, ruvo_cfg::content_roots(), true);
}

namespace detail {

// Takes the locks in a fixed order: `RUNNING`, then the content folder, then the registry. Where
// one cannot be had, `busy_` is set and the later ones are not attempted. `RUNNING` is only tried,
// because a job's worker holds it for the whole install.
ChangeLocks::ChangeLocks(const fs::path& content) : running_(install::RUNNING, std::try_to_lock) {
  if (!running_.owns_lock() || installing()) {
    busy_ = ruvo_cfg::Error(tr("an install is under way: wait for it to end"));
    return;
  }
  content_.emplace(content, install::command_wait());
  if (!content_->held()) {
    busy_ = install::content_busy();
    return;
  }
  registry_.emplace(content);
}

// The id serves as a folder name below "Mods/disabled", so it is checked along with the paths. The
// first refused path decides the error.
ruvo_cfg::Result<void> check_record(const Mod& mod) {
  if (!plain_component(mod.id)) return ruvo_cfg::fail(fmt::format("no mod {}", mod.id));
  for (const std::string& p : mod.paths) {
    if (auto checked = install::check_installed_rel(p); !checked) return checked;
  }
  return {};
}

// Looks for a link among the folders leading to `rel`, from the top down. For "Maps/Foo/a.map" it
// tests "Maps" and "Maps/Foo"; neither `base` nor the last component is tested.
std::optional<fs::path> link_above(const fs::path& base, std::string_view rel) {
  fs::path at = base;
  std::string_view rest = rel;
  for (std::size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
    at /= std::string(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
    struct stat st {};
    // Below a missing folder nothing can exist, so there is no link left to find.
    if (::lstat(at.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return at;
  }
  return std::nullopt;
}

// Covers both places a path can be in. With `dis_rel` "Mods/disabled/x" and the path "Maps/Foo",
// the folders "Maps" and "Mods/disabled/x/Maps" are tested; the last component itself is not.
ruvo_cfg::Result<void> check_no_link_out(const fs::path& content, const std::vector<std::string>& paths,
                                         std::string_view dis_rel) {
  const auto folder_of = [](std::string_view rel) {
    const std::size_t slash = rel.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
  };
  for (const std::string& p : paths) {
    // Kept in a named string because `folder_of` returns a view into it.
    const std::string aside = fmt::format("{}/{}", dis_rel, p);
    for (const std::string_view folder : {folder_of(p), folder_of(aside)}) {
      if (auto link = ruvo_launcher_lib::detail::link_leading_out(content, folder)) {
        return ruvo_cfg::fail(ruvo_launcher_lib::detail::link_out_error(*link));
      }
    }
  }
  return {};
}

std::string disabled_rel(std::string_view id) { return fmt::format("Mods/disabled/{}", id); }

// Adds the mod's paths that are the launcher's own to `kept` and returns how many there are. A
// path already in `kept` is counted but not added again, so the result can exceed the number of
// new entries.
std::size_t keep_own(const fs::path& content, const Mod& mod, std::vector<std::string>& kept) {
  const fs::path dis = disabled_dir(content, mod.id);
  std::size_t own = 0;
  for (const std::string& p : mod.paths) {
    // A refused path is passed over rather than reported, and so is never looked up on disk.
    if (!install::check_installed_rel(p)) continue;
    // A switched-off mod may have only some paths aside, so the place to look is chosen path by
    // path.
    const bool aside = !mod.enabled && remove_in::here(dis / p);
    if (!own_files::launcher_own(aside ? dis : content, p)) continue;
    ++own;
    if (std::find(kept.begin(), kept.end(), p) == kept.end()) kept.push_back(p);
  }
  return own;
}

ruvo_cfg::Error not_a_mod_error(std::string_view name) {
  return ruvo_cfg::Error(
      fill(tr("{name} is not a mod: it is empty or holds only the launcher's own files (controls, saves, editor "
              "files), which stay where they are"),
           {{"name", name}}));
}

}  // namespace detail

}  // namespace ruvo_launcher_lib::mods
