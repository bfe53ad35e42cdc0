// Removing a mod for good: its files (apart from what other maps still use),
// its disabled folder, its inbox copy and install note, its record, and the
// unrecorded folders only its maps used. Everything goes aside first and is
// deleted only once the registry is saved (mod_removal.hpp), so a removal
// either happens whole or, when it fails or is killed, not at all.
#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/links_out.hpp"
#include "base/path_text.hpp"
#include "install/mod_changes_detail.hpp"
#include "install/mod_removal.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/install/map_uses.hpp"
#include "ruvo_launcher_lib/install/mod_changes.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"

namespace ruvo_launcher_lib::mods {

namespace {

using ruvo_launcher_lib::detail::link_leading_out;
using ruvo_launcher_lib::detail::path_text;

bool listed_in(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

std::string folder_of(std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash));
}

// What the removal takes away, in order: the mod's paths that no other map
// keeps, its disabled folder, its inbox copy and install note, and the
// folders only its maps used (those only when they can go).
std::vector<removal::Move> what_goes(const fs::path& content, const Mod& mod, const std::vector<Mod>& others,
                                     const map_uses::Plan& plan, const std::string& dis_rel) {
  std::vector<removal::Move> moves;
  for (const std::string& p : mod.paths) {
    if (listed_in(plan.kept, p)) continue;
    // A switched-off mod's copy in its disabled folder goes with that folder.
    if (!mod.enabled && remove_in::here(content / dis_rel / p)) continue;
    moves.push_back({p, false});
  }
  moves.push_back({dis_rel, false});
  // Matched as the notes are imported: a note or inbox copy left behind would
  // come back as a mod holding what was kept, and the poll would move that
  // aside once the copy went.
  for (const std::string& leftover : detail::inbox_leftovers(content, mod.name, others)) {
    moves.push_back({leftover, false});
  }
  for (const std::string& f : plan.freed) {
    if (!install::check_installed_rel(f)) continue;
    if (auto link = link_leading_out(content, folder_of(f))) {
      log_line(fmt::format("mods: {}, used by {} alone, was not deleted: it lies behind the symbolic link {}", f,
                           mod.name, path_text(*link)));
      continue;
    }
    moves.push_back({f, true});
  }
  return moves;
}

void mount_again(const fs::path& content, const Mod& mod) {
  for (const std::string& p : mod.paths) {
    if (ruvo_cfg::ascii_lower(std::string_view(p).substr(0, 9)) == "archives/" && remove_in::here(content / p)) {
      mount_archive(content / p);
    }
  }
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

  // Nothing is taken out through a link that leads out of the content folder:
  // the files there are someone else's, and the record stays.
  if (auto linked = detail::check_no_link_out(content, mod.paths, dis_rel); !linked) return ruvo_cfg::fail(linked.error());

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
  auto aside = removal::Aside::begin(content, mod, what_goes(content, mod, registry.mods, plan, dis_rel));
  if (aside) {
    if (auto moved = aside->move(content, mod.name); !moved) aside = ruvo_cfg::fail(moved.error());
  }
  if (aside) {
    // The record leaves the registry only with everything moved aside; this
    // save is the point after which the removal is finished, not undone.
    if (auto saved = save(content, registry); !saved) {
      aside->undo(content);
      aside = ruvo_cfg::fail(saved.error());
    }
  }
  if (!aside) {
    mount_again(content, mod);
    return ruvo_cfg::fail(aside.error());
  }
  removal::reached("saved");
  aside->finish();
  ruvo_cfg::content_changed();
  return mod.name;
}

}  // namespace ruvo_launcher_lib::mods
