// Switching a mod off (its files into Mods/disabled/<id>, its archives off
// the content roots) and on again.
#include <algorithm>
#include <utility>

#include "base/path_text.hpp"
#include "install/mod_changes_detail.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/install/mod_changes.hpp"

namespace ruvo_launcher_lib::mods {

namespace {

bool archive_of_mod(std::string_view p) { return ruvo_cfg::ascii_lower(p.substr(0, 9)) == "archives/"; }

void mount_archives_of(const fs::path& content, const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    if (archive_of_mod(p) && remove_in::here(content / p)) mount_archive(content / p);
  }
}

}  // namespace

ruvo_cfg::Result<std::string> set_enabled(const fs::path& content, std::string_view id, bool on) {
  const std::vector<fs::path> roots = ruvo_cfg::content_roots();
  const detail::ChangeLocks locks(content);
  if (auto busy = locks.busy()) return ruvo_cfg::fail(std::move(*busy));
  auto loaded = detail::load_locked(content);
  if (!loaded) return ruvo_cfg::fail(loaded.error());
  Registry registry = std::move(*loaded);
  auto index = take(content, registry, id);
  if (!index) return ruvo_cfg::fail(index.error());
  Mod& mod = registry.mods[*index];
  if (auto checked = detail::check_record(mod); !checked) return ruvo_cfg::fail(checked.error());
  if (mod.enabled == on) return mod.name;

  const fs::path dis = disabled_dir(content, mod.id);
  // Moving through a linked Mods, disabled or mod folder would put the files
  // somewhere outside the content folder.
  if (auto link = detail::link_above(content, detail::disabled_rel(mod.id) + "/x")) {
    return ruvo_cfg::fail(fill(tr("{path} is in the way"), {{"path", ruvo_launcher_lib::detail::path_text(*link)}}));
  }
  std::vector<std::string> kept = on ? std::vector<std::string>{} : plan_in(content, registry, *index, roots, false).kept;
  // The launcher's own files stay where they are, like what other maps use.
  if (!on && detail::keep_own(content, mod, kept) == mod.paths.size()) {
    return ruvo_cfg::fail(detail::not_a_mod_error(mod.name));
  }
  // Nor through a link that leads out of the content folder: the files there
  // are someone else's (the original installation's, say).
  std::vector<std::string> moving;
  for (const std::string& p : mod.paths) {
    if (std::find(kept.begin(), kept.end(), p) == kept.end()) moving.push_back(p);
  }
  if (auto linked = detail::check_no_link_out(content, moving, detail::disabled_rel(mod.id)); !linked) {
    return ruvo_cfg::fail(linked.error());
  }
  if (!on) unmount(content, mod.paths);

  std::vector<std::pair<fs::path, fs::path>> moved;
  std::vector<std::string> dropped;
  for (const std::string& p : mod.paths) {
    if (std::find(kept.begin(), kept.end(), p) != kept.end()) continue;
    fs::path from = on ? dis / p : content / p;
    fs::path to = on ? content / p : dis / p;
    if (on && ruvo_cfg::ascii_lower(std::string_view(p).substr(0, 5)) == "hofs/") {
      std::error_code ec;
      if (fs::exists(to, ec)) {
        dropped.push_back(p);
        continue;
      }
    }
    if (auto done = move_path(from, to); !done) {
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        std::error_code ignored;
        fs::rename(it->second, it->first, ignored);
      }
      // The archives were taken off before the first move; the mod is still on.
      if (!on) mount_archives_of(content, mod.paths);
      return ruvo_cfg::fail(done.error());
    }
    moved.emplace_back(std::move(from), std::move(to));
  }
  if (on) {
    mount_archives_of(content, mod.paths);
    // Also the mod's own copies of dropped HOF files; a linked folder goes as a link.
    std::error_code ignored;
    fs::remove_all(dis, ignored);
  }
  mod.enabled = on;
  std::erase_if(mod.paths, [&](const std::string& p) { return std::find(dropped.begin(), dropped.end(), p) != dropped.end(); });
  std::string name = mod.name;
  if (auto saved = save(content, registry); !saved) return ruvo_cfg::fail(saved.error());
  ruvo_cfg::content_changed();
  return name;
}

}  // namespace ruvo_launcher_lib::mods
