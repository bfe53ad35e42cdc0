// The registry as the Mods page sees it: its records measured on the disk,
// with the content that no record claims shown beside them.
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "base/path_text.hpp"
#include "install/mods_detail.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_launcher_lib/install/own_files.hpp"
#include "ruvo_launcher_lib/install/plan.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"

namespace ruvo_launcher_lib::mods {

namespace {

// Matched against stored record names in list(), which then shows the same wording in the current
// language. It is 14 characters long, counting the leading space.
constexpr std::string_view kLooseEnding = " (loose files)";

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool entry_at(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// A stored path is only ever looked at below the content folder.
std::optional<fs::path> stored_at(const fs::path& base, std::string_view rel) {
  // The check has to come before the join, because joining an absolute path with "/" would discard
  // base.
  if (!install::check_installed_rel(rel)) return std::nullopt;
  return base / std::string(rel);
}

// The id becomes a folder name below Mods/disabled, so one that is not a plain name, such as
// "a/b", gives no folder and callers treat the record as having nothing set aside.
std::optional<fs::path> disabled_home(const fs::path& content, const Mod& mod) {
  if (!detail::plain_component(mod.id)) return std::nullopt;
  return disabled_dir(content, mod.id);
}

// Looks in both the content folder and the record's disabled folder, whatever the enabled flag
// says. One surviving path keeps the whole record; a record with no paths gives false and is
// dropped by current_registry.
bool any_path_left(const fs::path& content, const Mod& mod) {
  const auto off = disabled_home(content, mod);
  return std::any_of(mod.paths.begin(), mod.paths.end(), [&](const std::string& rel) {
    const auto here = stored_at(content, rel);
    if (here && entry_at(*here)) return true;
    const auto aside = off ? stored_at(*off, rel) : std::nullopt;
    return aside && entry_at(*aside);
  });
}

// Lower-cased claimed paths, each tested as equal, inside or containing.
class Claims {
 public:
  // Keeps its own lower-cased copies, so the claims stay valid after list() moves the records
  // away.
  explicit Claims(const std::vector<Mod>& mods) {
    for (const Mod& m : mods) {
      for (const std::string& p : m.paths) lower_.push_back(ruvo_cfg::ascii_lower(p));
    }
  }
  [[nodiscard]] bool claimed(std::string_view rel) const {
    const std::string r = ruvo_cfg::ascii_lower(rel);
    return std::any_of(lower_.begin(), lower_.end(), [&](const std::string& c) {
      // The '/' tests keep matches on whole path parts: a claim on "maps/city" covers
      // "maps/city/tile.map" but not "maps/city2". In the other direction, a claim on
      // "vehicles/bus/model" also makes "vehicles/bus" claimed, so a folder that is partly owned
      // is not listed as found content.
      return c == r || (r.size() > c.size() && r.starts_with(c) && r[c.size()] == '/') ||
             (c.size() > r.size() && c.starts_with(r) && c[r.size()] == '/');
    });
  }

 private:
  std::vector<std::string> lower_;
};

std::string loose_name(std::string_view folder) { return fill(tr("{folder} (loose files)"), {{"folder", folder}}); }

// Follows symbolic links, so a link to a folder counts as one; an entry that cannot be examined
// counts as no folder.
bool is_folder(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_directory(ec);
}

// The id is built before rel is moved into paths, and the size is then read through paths.front(),
// since rel no longer holds the text. The noted flag keeps its default here, whereas list() sets
// it for registry records.
Mod found_entry(std::string rel, std::string name, const fs::path& content) {
  Mod mod;
  mod.id = "found:" + rel;
  mod.name = std::move(name);
  mod.paths = {std::move(rel)};
  mod.bytes = size_of(content / mod.paths.front());
  mod.kind = kind_of(mod.paths);
  return mod;
}

// A switched-on record that holds only the launcher's own files is no mod (an
// earlier launcher could adopt the controls profiles); one that is switched
// off stays until it is switched on again, which brings its files back.
bool only_own(const fs::path& content, const Mod& mod) {
  // The test for empty paths is needed because all_of is true for an empty list.
  return mod.enabled && !mod.paths.empty() && std::all_of(mod.paths.begin(), mod.paths.end(), [&](const std::string& rel) {
           return install::check_installed_rel(rel) && own_files::launcher_own(content, rel);
         });
}

// The registry after the notes were imported and records of vanished files
// or of the launcher's own files dropped; saved when either changed it,
// unless the file could not be read and kept aside.
Registry current_registry(const fs::path& content) {
  // Stays in scope until the return, so no other holder of the lock can change the registry
  // between the load and the save.
  detail::RegistryLock hold(content);
  auto loaded = detail::load_locked(content);
  // When loading fails, work goes on with an empty registry that the notes may still fill, so the
  // page has something to show; the later test of loaded keeps that partial registry from being
  // saved.
  Registry registry = loaded ? std::move(*loaded) : Registry{};
  // Importing first lets the clean-up below also judge the new records, so a note whose files are
  // gone does not come back as a mod. The count is taken after the import and therefore measures
  // removals alone.
  bool changed = detail::import_notes(content, registry);
  const std::size_t before = registry.mods.size();
  std::erase_if(registry.mods, [&](const Mod& m) { return !any_path_left(content, m) || only_own(content, m); });
  changed = changed || registry.mods.size() != before;
  // A failed save is ignored: the caller still gets the corrected records, and the next call works
  // them out again.
  if (changed && loaded) (void)save(content, registry);
  return registry;
}

}  // namespace

// Returns registry records first, then one group of loose files per top folder, then unclaimed
// folders and finally unclaimed archive files. The sizes, kinds and translated names set here go
// into the returned copies and are not saved; the registry lock is already released while the disk
// is measured.
std::vector<Mod> list(const fs::path& content) {
  Registry registry = current_registry(content);
  const Claims claims(registry.mods);
  std::vector<Mod> out;
  for (Mod& mod : registry.mods) {
    const auto off = disabled_home(content, mod);
    mod.bytes = 0;
    for (const std::string& rel : mod.paths) {
      // A switched-off record is measured in its disabled folder. A path without a usable location
      // adds nothing to the total.
      const auto at = mod.enabled ? stored_at(content, rel) : (off ? stored_at(*off, rel) : std::nullopt);
      if (at) mod.bytes += size_of(*at);
    }
    mod.kind = kind_of(mod.paths);
    mod.noted = true;
    // For "Maps (loose files)", 18 characters less the 14 of the ending leave "Maps", which is put
    // into the translated text.
    if (mod.name.size() >= 14 && mod.name.ends_with(kLooseEnding)) {
      mod.name = loose_name(std::string_view(mod.name).substr(0, mod.name.size() - kLooseEnding.size()));
    }
    out.push_back(std::move(mod));
  }

  const auto is_claimed = [&](std::string_view rel) { return claims.claimed(rel); };
  std::vector<std::pair<std::string, std::string>> unclaimed;  // (name, rel)
  for (std::string_view top : install::TOP_FOLDERS) {
    std::error_code ec;
    // A missing folder sets ec and the loop does not run; an error while stepping ends it and
    // keeps what was found so far.
    for (fs::directory_iterator it(content / std::string(top), ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = ruvo_launcher_lib::detail::path_text(it->path().filename());
      if (name.starts_with('.') || !is_folder(*it)) continue;
      std::string rel = std::string(top) + "/" + name;
      if (!claims.claimed(rel) && !own_files::not_a_mod(content, rel)) unclaimed.emplace_back(std::move(name), std::move(rel));
    }
  }
  // Loose files are gathered into a single entry per top folder instead of one mod for each file.
  for (std::string_view top : install::TOP_FOLDERS) {
    const std::vector<std::string> files = loose_files(content, top, is_claimed);
    if (files.empty()) continue;
    Mod mod;
    mod.id = "found-loose:" + std::string(top);
    mod.name = loose_name(top);
    for (const std::string& f : files) {
      mod.paths.push_back(std::string(top) + "/" + f);
      mod.bytes += size_of(content / mod.paths.back());
    }
    mod.kind = kind_of(mod.paths);
    out.push_back(std::move(mod));
  }
  std::error_code ec;
  for (fs::directory_iterator it(content / "Archives", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = ruvo_launcher_lib::detail::path_text(it->path().filename());
    std::error_code file_ec;
    // The file test has its own error code, so one unreadable entry is skipped without ending the
    // whole scan.
    if (name.starts_with('.') || !it->is_regular_file(file_ec)) continue;
    std::string rel = "Archives/" + name;
    if (!claims.claimed(rel)) unclaimed.emplace_back(std::move(name), std::move(rel));
  }
  for (auto& [name, rel] : unclaimed) out.push_back(found_entry(std::move(rel), std::move(name), content));
  return out;
}

// Returns bare file names, not content-relative paths, while is_claimed receives the relative path
// with the top folder in front. A folder that is missing or cannot be opened gives an empty list.
std::vector<std::string> loose_files(const fs::path& content, std::string_view top,
                                     const std::function<bool(std::string_view)>& is_claimed) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(content / std::string(top), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code file_ec;
    if (!it->is_regular_file(file_ec)) continue;
    std::string name = ruvo_launcher_lib::detail::path_text(it->path().filename());
    const std::string rel = std::string(top) + "/" + name;
    if (name.starts_with('.') || is_claimed(rel) || own_files::launcher_own(content, rel)) continue;
    out.push_back(std::move(name));
  }
  // Names that differ only in letter case compare equal and keep the order in which the directory
  // gave them.
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return ruvo_cfg::ascii_lower(a) < ruvo_cfg::ascii_lower(b);
  });
  return out;
}

// An archive path decides at once, and a map outranks a bus: "Vehicles/A" with "Maps/B" gives Map.
// No paths, or none below these folders, gives Other. A path without '/' is compared whole.
Kind kind_of(const std::vector<std::string>& paths) {
  bool map = false;
  bool bus = false;
  for (const std::string& p : paths) {
    const std::string first = ruvo_cfg::ascii_lower(std::string_view(p).substr(0, p.find('/')));
    if (first == "archives") return Kind::Archive;
    map = map || first == "maps";
    bus = bus || first == "vehicles";
  }
  return map ? Kind::Map : bus ? Kind::Bus : Kind::Other;
}

std::uint64_t size_of(const fs::path& path) { return install::tree_size(path); }

bool installing() { return install::any_active(); }

}  // namespace ruvo_launcher_lib::mods
