// Removing a mod for good: its files (apart from what other maps still use),
// its disabled folder, its inbox copy and install note, its record, and the
// unrecorded folders only its maps used.
#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "install/mod_changes_detail.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/install/map_uses.hpp"
#include "ruvo_launcher_lib/install/mod_changes.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"

namespace ruvo_launcher_lib::mods {

namespace {

using ruvo_launcher_lib::detail::path_text;

// A real folder goes with everything in it; a file or a symbolic link (to a
// folder too) goes alone, so nothing outside is ever emptied through a link.
std::error_code delete_entry(const fs::path& place) {
  struct stat st {};
  if (::lstat(place.c_str(), &st) != 0) return {};
  std::error_code ec;
  if (S_ISDIR(st.st_mode)) {
    fs::remove_all(place, ec);
  } else {
    fs::remove(place, ec);
  }
  return ec;
}

// Deletes content/`rel` unless it lies behind a linked folder, which is only
// logged: the files there belong to wherever the link points.
ruvo_cfg::Result<void> delete_below(const fs::path& content, const std::string& rel) {
  const fs::path place = content / rel;
  if (auto link = detail::link_above(content, rel)) {
    if (remove_in::here(place)) {
      log_line(fmt::format("mods: {} lies behind the symbolic link {} and was not deleted", path_text(place), path_text(*link)));
    }
    return {};
  }
  if (const std::error_code ec = delete_entry(place)) {
    return ruvo_cfg::fail(fill(tr("deleting {path}: {e}"), {{"path", path_text(place)}, {"e", ec.message()}}));
  }
  return {};
}

bool listed_in(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

ruvo_cfg::Result<std::string> remove(const fs::path& content, std::string_view id) {
  const std::vector<fs::path> roots = ruvo_cfg::content_roots();
  const detail::ChangeLocks locks(content);
  if (auto busy = locks.busy()) return ruvo_cfg::fail(std::move(*busy));
  auto loaded = detail::load_locked(content);
  if (!loaded) return ruvo_cfg::fail(loaded.error());
  Registry registry = std::move(*loaded);
  auto index = take(content, registry, id);
  if (!index) return ruvo_cfg::fail(index.error());
  if (auto checked = detail::check_record(registry.mods[*index]); !checked) return ruvo_cfg::fail(checked.error());
  map_uses::forget();
  map_uses::Plan plan = plan_in(content, registry, *index, roots, true);
  // The launcher's own files stay where they are, like what other maps use.
  detail::keep_own(content, registry.mods[*index], plan.kept);
  const Mod mod = registry.mods[*index];
  registry.mods.erase(registry.mods.begin() + static_cast<std::ptrdiff_t>(*index));
  const std::string dis_rel = detail::disabled_rel(mod.id);
  const fs::path dis = content / dis_rel;

  // Kept folders lying in the disabled folder go back first, all or none.
  std::vector<std::string> back;
  for (const std::string& k : plan.kept) {
    if (remove_in::here(dis / k)) back.push_back(k);
  }
  if (!back.empty()) {
    if (auto link = detail::link_above(content, dis_rel + "/x")) {
      return ruvo_cfg::fail(fill(tr("{path} is in the way"), {{"path", path_text(*link)}}));
    }
  }
  if (auto taken = remove_in::first_pair(back, content, dis)) {
    return ruvo_cfg::fail(fill(tr("{path} is in the way"), {{"path", path_text(taken->first)}}));
  }
  for (const std::string& k : back) {
    if (auto moved = move_path(dis / k, content / k); !moved) return ruvo_cfg::fail(moved.error());
  }

  unmount(content, mod.paths);
  for (const std::string& p : mod.paths) {
    if (listed_in(plan.kept, p)) continue;
    const std::string aside = dis_rel + "/" + p;
    const bool only_aside = !mod.enabled && remove_in::here(content / aside);
    if (!only_aside) {
      if (auto done = delete_below(content, p); !done) return ruvo_cfg::fail(done.error());
    }
    if (auto done = delete_below(content, aside); !done) return ruvo_cfg::fail(done.error());
  }
  if (!detail::link_above(content, dis_rel)) {
    (void)delete_entry(dis);
  }
  // Matched as the notes are imported: a note or inbox copy left behind would
  // come back as a mod holding what was kept, and the poll would move that
  // aside once the copy went.
  for (const std::string& leftover : detail::inbox_leftovers(content, mod.name, registry.mods)) {
    (void)delete_below(content, leftover);
  }
  if (auto saved = save(content, registry); !saved) return ruvo_cfg::fail(saved.error());

  for (const std::string& f : plan.freed) {
    if (!install::check_installed_rel(f)) continue;
    std::string why;
    if (auto link = detail::link_above(content, f)) {
      why = fmt::format("it lies behind the symbolic link {}", path_text(*link));
    } else if (const std::error_code ec = delete_entry(content / f)) {
      why = ec.message();
    }
    if (!why.empty()) log_line(fmt::format("mods: {}, used by {} alone, was not deleted: {}", f, mod.name, why));
  }
  ruvo_cfg::content_changed();
  return mod.name;
}

}  // namespace ruvo_launcher_lib::mods
