/*
 * Takes back what the timetable editor wrote for a map, in two stages. Marked folder copies are
 * deleted first; only when there were none are the folders written in place gone through, where
 * listed trips are deleted and backups renamed to their former names. `reset` holds the WRITING
 * lock over both stages, the same lock a trip save takes, so the two cannot mix. Once the map is
 * resolved, each way out announces changed content.
 */
#include <system_error>

#include <unicode/utf8.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_api/timetable.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "timetable_files.hpp"

namespace ruvo_launcher_api::timetable {

namespace {

using nlohmann::json;

// U8_NEXT moves `at` forward itself and sets c below zero for an ill-formed sequence. Empty text
// counts as valid.
bool valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto size = static_cast<std::int32_t>(bytes.size());
  for (std::int32_t at = 0; at < size;) {
    UChar32 c = 0;
    U8_NEXT(s, at, size, c);
    if (c < 0) return false;
  }
  return true;
}

// Stage one: the editor's marked copies and the Chrono.cfg copied beside them.
Answer<bool> remove_copies(const Place& place) {
  const fs::path own = place.own_dir();
  std::vector<fs::path> folders;
  collect_ttdata_dirs(own, folders);
  bool removed = false;
  for (const fs::path& folder : folders) {
    // Both tests must hold: the marker lies in the folder and the place accepts the folder as its
    // own.
    if (!ruvo_launcher_lib::entry_exists(folder / kCopyMarker) || !place.ours(folder)) continue;
    std::error_code ec;
    fs::remove_all(folder, ec);
    // The first failure ends the stage; folders deleted before it stay deleted.
    if (ec) return tl::unexpected(err(ec));
    removed = true;
    if (!folder.has_parent_path()) continue;
    const fs::path parent = folder.parent_path();
    // The parent is touched only when it is a scenario folder below the own folder that carries
    // the marker for a copied Chrono.cfg.
    if (detail::same_folder(parent, own) || !ruvo_launcher_lib::entry_exists(parent / kChronoCfgMarker)) continue;
    // The marker has to go as well, or the parent could never become empty. Errors of these three
    // removals are not reported.
    fs::remove(parent / "Chrono.cfg", ec);
    fs::remove(parent / kChronoCfgMarker, ec);
    fs::remove(parent, ec);  // only when nothing of the player's is left
  }
  return removed;
}

// Stage two in one folder written in place: added trips deleted, backups put back.
Answer<std::int64_t> reset_in(const fs::path& folder) {
  // Counts deleted trips and renamed backups together.
  std::int64_t restored = 0;
  const fs::path list = folder / kNewTrips;
  if (auto text = ruvo_launcher_lib::read_if_present(list); text && *text) {
    std::string_view rest = **text;
    while (!rest.empty()) {
      const std::size_t lf = rest.find('\n');
      // On a last line without a line feed lf is npos, so substr takes all that is left and the
      // next step empties `rest`.
      const std::string_view name = ruvo_cfg::trim(rest.substr(0, lf));
      rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
      if (!file_name_ok(name)) continue;
      const fs::path trip = folder / std::string(name);
      std::error_code ec;
      // symlink_status does not follow links: a real directory is skipped, since fs::remove would
      // delete an empty one, while a link is removed itself and its target stays.
      if (fs::is_directory(fs::symlink_status(trip, ec))) continue;
      // A trip that is already gone returns false and is not counted.
      if (fs::remove(trip, ec)) ++restored;
    }
    std::error_code ec;
    fs::remove(list, ec);
  }
  std::error_code ec;
  // The names are gathered before the first rename, because changing a directory during iteration
  // may hide entries or show them twice.
  std::vector<fs::path> backups;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string& path = it->path().native();
    if (valid_utf8(path) && path.ends_with(kBackupSuffix)) backups.push_back(it->path());
  }
  if (ec) return tl::unexpected(err(ec));
  for (const fs::path& backup : backups) {
    const std::string& path = backup.native();
    // Cutting the suffix gives the former name, and the rename replaces the edited file under that
    // name.
    fs::rename(backup, fs::path(path.substr(0, path.size() - kBackupSuffix.size())), ec);
    if (ec) return tl::unexpected(err(ec));
    ++restored;
  }
  return restored;
}

// Stage two: every timetable folder of the map that the editor wrote in place.
Answer<std::int64_t> restore_in_place(const Place& place) {
  std::vector<fs::path> candidates;
  // The base folder can turn up again in the search below; comparing folders keeps each one from
  // being reset twice.
  const auto add = [&candidates](const fs::path& p) {
    for (const fs::path& known : candidates) {
      if (detail::same_folder(known, p)) return;
    }
    candidates.push_back(p);
  };
  std::error_code ec;
  const fs::path base = ruvo_cfg::resolve_path(place.map_dir, "TTData");
  if (fs::is_directory(base, ec)) add(base);
  std::vector<fs::path> found;
  collect_ttdata_dirs(place.map_dir, found);
  const fs::path chrono = ruvo_cfg::resolve_path(place.map_dir, "Chrono");
  if (fs::is_directory(chrono, ec)) collect_chrono_ttdata(chrono, found);
  for (const fs::path& p : found) add(p);

  std::int64_t restored = 0;
  for (const fs::path& folder : candidates) {
    if (!place.ours(folder) || !fs::is_directory(folder, ec)) continue;
    auto count = reset_in(folder);
    if (!count) return count;
    restored += *count;
    // The base TTData folder stays even when it is empty.
    if (!detail::same_folder(folder, base)) fs::remove(folder, ec);  // only when empty now
  }
  return restored;
}

}  // namespace

Answer<json> reset(std::string_view map) {
  auto place = Place::of(map);
  if (!place) return tl::unexpected(std::move(place.error()));
  std::lock_guard hold(WRITING);
  json answer{{"folder", detail::folder_name(place->map_dir)}, {"removed", false}, {"restored", 0}};
  // Announced whatever happened: a failed reset may have deleted some of the editor's files.
  auto removed = remove_copies(*place);
  if (!removed) {
    ruvo_cfg::content_changed();
    return tl::unexpected(std::move(removed.error()));
  }
  if (*removed) {
    answer["removed"] = true;
  } else {
    // Runs only when stage one removed nothing, so "restored" stays 0 whenever "removed" is true.
    auto restored = restore_in_place(*place);
    if (!restored) {
      ruvo_cfg::content_changed();
      return tl::unexpected(std::move(restored.error()));
    }
    answer["restored"] = *restored;
  }
  ruvo_cfg::content_changed();
  return answer;
}

}  // namespace ruvo_launcher_api::timetable
