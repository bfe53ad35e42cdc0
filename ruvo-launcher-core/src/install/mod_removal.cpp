/*
 * Takes a mod's files away in stages that a later start can pick up. Aside::begin writes the
 * journal, move renames each place into the area under its index in the list of moves, and then
 * either undo renames everything back or finish deletes it. That index is the one link between a
 * thing in the area and its old place, so the list must keep the journal's order. settle rebuilds
 * an Aside from each journal it can read and chooses between undo and finish by looking for the
 * journal's record in the registry.
 */
#include "install/mod_removal.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/links_out.hpp"
#include "base/path_text.hpp"
#include "install/mods_detail.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"

namespace ruvo_launcher_lib::mods::removal {

namespace {

using ruvo_launcher_lib::detail::path_text;

// Moved things are named by plain numbers in the area, so none of them can take this name.
constexpr const char* kJournal = "journal.json";

// Joined to the process id, as in 4711-0 and 4711-1, so two removals in one process get different
// areas.
std::atomic<std::uint64_t> area_counter{0};

std::mutex hook_lock;
std::function<void(std::string_view)> step_hook;

fs::path areas_of(const fs::path& content) { return content / "Mods" / ".removing"; }

// lstat looks at the place itself: a link whose target is gone still counts as present, and so is
// moved or deleted like a file.
bool present(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

bool real_folder(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder goes with everything in it, a file or a link alone: a link is
// never followed.
std::error_code delete_place(const fs::path& place) {
  std::error_code ec;
  if (real_folder(place)) {
    fs::remove_all(place, ec);
  } else if (present(place)) {
    fs::remove(place, ec);
  }
  return ec;
}

// For maps/a/b this gives maps/a; a place directly in the content folder gives empty text.
std::string parent_of(std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash));
}

nlohmann::json journal_of(const Mod& mod, const std::vector<Move>& moves) {
  nlohmann::json list = nlohmann::json::array();
  for (const Move& m : moves) list.push_back({{"path", m.rel}, {"optional", m.optional}});
  return {{"mod",
           {{"id", mod.id}, {"name", mod.name}, {"paths", mod.paths}, {"enabled", mod.enabled}, {"installed", mod.installed}}},
          {"moves", std::move(list)}};
}

struct Journal {
  Mod mod;
  std::vector<Move> moves;
};

// None for a journal that cannot be read, or names a place that is not a
// plain content-relative path: such an area is left as it is.
std::optional<Journal> read_journal(const fs::path& file) {
  auto text = read_if_present(file);
  if (!text || !*text) return std::nullopt;
  try {
    const nlohmann::json j = nlohmann::json::parse(**text);
    Journal out;
    const nlohmann::json& m = j.at("mod");
    out.mod.id = m.at("id").get<std::string>();
    out.mod.name = m.at("name").get<std::string>();
    out.mod.paths = m.at("paths").get<std::vector<std::string>>();
    out.mod.enabled = m.at("enabled").get<bool>();
    out.mod.installed = m.at("installed").get<std::uint64_t>();
    for (const nlohmann::json& move : j.at("moves")) {
      Move one{move.at("path").get<std::string>(), move.at("optional").get<bool>()};
      // One bad place refuses the whole journal, since undo joins each place to the content
      // folder.
      if (!install::check_installed_rel(one.rel)) return std::nullopt;
      out.moves.push_back(std::move(one));
    }
    return out;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// The id alone would not do: new_id hands out an id again once no record holds it, so a mod
// installed after the removal can carry the same id with another install time.
bool same_record(const Mod& a, const Mod& b) {
  return a.id == b.id && a.name == b.name && a.paths == b.paths && a.enabled == b.enabled && a.installed == b.installed;
}

}  // namespace

ruvo_cfg::Result<Aside> Aside::begin(const fs::path& content, const Mod& mod, std::vector<Move> moves) {
  const fs::path root = areas_of(content);
  std::error_code ec;
  fs::create_directories(root, ec);
  // The area must be the launcher's own folder inside the content folder, or
  // the renames would carry the mod out of it.
  if (ec || !real_folder(root)) {
    return ruvo_cfg::fail(fmt::format("creating {}: {}", path_text(root), ec ? ec.message() : std::strerror(ENOTDIR)));
  }
  // real_folder looked at the last component alone; Mods itself may still be a link.
  if (auto link = ruvo_launcher_lib::detail::link_leading_out(content, "Mods/.removing")) {
    return ruvo_cfg::fail(ruvo_launcher_lib::detail::link_out_error(*link));
  }
  fs::path area;
  do {
    area = root / fmt::format("{}-{}", ::getpid(), area_counter.fetch_add(1));
  } while (present(area));
  // mkdir, unlike create_directories, fails when the folder exists, so an area that appeared since
  // the test above is not shared.
  if (::mkdir(area.c_str(), 0700) != 0) {
    return ruvo_cfg::fail(fmt::format("creating {}: {}", path_text(area), std::strerror(errno)));
  }
  // Comes before the first rename: a kill before the journal is there leaves an area holding
  // nothing of the mod, which settle deletes.
  if (auto written = write_replacing(area / kJournal, journal_of(mod, moves).dump()); !written) {
    fs::remove_all(area, ec);
    return ruvo_cfg::fail(written.error().context(fmt::format("writing {}", path_text(area / kJournal))));
  }
  return Aside(std::move(area), std::move(moves));
}

ruvo_cfg::Result<void> Aside::move(const fs::path& content, const std::string& mod_name) {
  for (std::size_t i = 0; i < moves_.size(); ++i) {
    const fs::path from = content / moves_[i].rel;
    // The index still counts: with place 1 missing, the area holds 0 and 2, and undo and finish
    // pass over the gap.
    if (!present(from)) continue;
    if (::rename(from.c_str(), (area_ / std::to_string(i)).c_str()) == 0) {
      reached("moved");
      continue;
    }
    // Kept before the calls below can change errno.
    const std::string why = std::strerror(errno);
    if (moves_[i].optional) {
      log_line(fmt::format("mods: {}, used by {} alone, was not deleted: {}", moves_[i].rel, mod_name, why));
      continue;
    }
    // Goes over the whole list; places not moved yet have nothing in the area and are passed over.
    undo(content);
    return ruvo_cfg::fail(fill(tr("deleting {path}: {e}"), {{"path", path_text(from)}, {"e", why}}));
  }
  return {};
}

void Aside::undo(const fs::path& content) const {
  bool left = false;
  // Last moved, first back. If maps/a/x went as 0 and then maps/a as 1, the folder must return
  // before the file: the other way round, create_directories would make a new maps/a for x, and
  // the real one would find its place taken.
  for (std::size_t i = moves_.size(); i-- > 0;) {
    const fs::path aside = area_ / std::to_string(i);
    if (!present(aside)) continue;
    const std::string& rel = moves_[i].rel;
    const fs::path back = content / rel;
    std::error_code ec;
    std::string why;
    // Tested at the time of return, as the folders may have changed since the move. The test for
    // something already there must come before the rename, which would replace a file without an
    // error.
    if (auto link = ruvo_launcher_lib::detail::link_leading_out(content, parent_of(rel))) {
      why = fmt::format("it would go through the link {}", path_text(*link));
    } else if (present(back)) {
      why = "something else is there now";
    } else if (fs::create_directories(back.parent_path(), ec); ec) {
      why = ec.message();
    } else if (::rename(aside.c_str(), back.c_str()) != 0) {
      why = std::strerror(errno);
    }
    if (!why.empty()) {
      log_line(fmt::format("mods: {} could not go back to {}: {}", path_text(aside), rel, why));
      left = true;
    }
  }
  // The journal must stay while anything is in the area, or settle would take the area for an
  // empty one and delete it.
  if (left) return;
  std::error_code ignored;
  fs::remove(area_ / kJournal, ignored);
  fs::remove(area_, ignored);
  fs::remove(area_.parent_path(), ignored);  // only when no other area is left
}

void Aside::finish() const {
  bool left = false;
  for (std::size_t i = 0; i < moves_.size(); ++i) {
    const fs::path aside = area_ / std::to_string(i);
    if (!present(aside)) continue;
    if (const std::error_code ec = delete_place(aside)) {
      log_line(fmt::format("mods: {} (was {}) could not be deleted: {}", path_text(aside), moves_[i].rel, ec.message()));
      left = true;
      continue;
    }
    reached("deleted");
  }
  // The journal goes last: an area without one holds nothing of a mod.
  if (left) return;
  std::error_code ignored;
  fs::remove(area_ / kJournal, ignored);
  fs::remove(area_, ignored);
  fs::remove(area_.parent_path(), ignored);  // only when no other area is left
}

void reached(std::string_view step) {
  std::function<void(std::string_view)> hook;
  {
    const std::lock_guard hold(hook_lock);
    // Copied so that the hook runs without the lock; a hook that sets another one would otherwise
    // lock the mutex twice.
    hook = step_hook;
  }
  if (hook) hook(step);
}

std::vector<std::string> settle(const fs::path& content) {
  std::vector<std::string> lines;
  const fs::path root = areas_of(content);
  // A link in place of the folder is not followed, so nothing is settled through it.
  if (!real_folder(root)) return lines;
  std::vector<fs::path> areas;
  std::error_code ec;
  // Listed in full first, since the loop below removes entries of this folder.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) areas.push_back(it->path());
  for (const fs::path& area : areas) {
    if (!real_folder(area)) {
      (void)delete_place(area);
      continue;
    }
    if (!present(area / kJournal)) {
      // Made but never written, or emptied to the last: nothing of a mod.
      (void)delete_place(area);
      continue;
    }
    std::optional<Journal> journal = read_journal(area / kJournal);
    if (!journal) {
      lines.push_back(fmt::format("{} was left as it is: its journal cannot be read", path_text(area)));
      continue;
    }
    // Takes over the old area with the journal's places in their order, where begin would make a
    // new one.
    const Aside aside(area, journal->moves);
    const Registry registry = load(content);
    const bool kept = std::any_of(registry.mods.begin(), registry.mods.end(),
                                  [&](const Mod& m) { return same_record(m, journal->mod); });
    if (kept) {
      aside.undo(content);
      lines.push_back(fmt::format("the removal of {} was interrupted; its files were put back", journal->mod.name));
    } else {
      aside.finish();
      lines.push_back(fmt::format("the removal of {} was interrupted; it was finished", journal->mod.name));
    }
  }
  std::error_code ignored;
  fs::remove(root, ignored);  // only when no area is left
  return lines;
}

}  // namespace ruvo_launcher_lib::mods::removal

namespace ruvo_launcher_lib::mods {

void set_removal_hook_for_tests(std::function<void(std::string_view step)> hook) {
  const std::lock_guard hold(removal::hook_lock);
  // An empty function takes the hook off, as reached tests it before the call.
  removal::step_hook = std::move(hook);
}

}  // namespace ruvo_launcher_lib::mods
