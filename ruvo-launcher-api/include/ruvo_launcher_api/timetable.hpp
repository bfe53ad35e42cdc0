// The timetable editor: a map's timetable as the editor shows it, and the
// commands that change its lines, tours and trips. Every file it writes lands
// in the launcher's content folder, at the map's relative place; a timetable
// folder elsewhere is first copied there and marked, so that reset removes
// exactly the editor's work. The original installation is never written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"
#include "ruvo_launcher_lib/install/own_files.hpp"

namespace ruvo_launcher_api::timetable {

namespace fs = std::filesystem;

// The marker files, an on-disk format shared by the writers, reset and the
// Mods page (which never offers the editor's copies as mods).
inline constexpr std::string_view kCopyMarker = ruvo_launcher_lib::own_files::kTimetableCopy;
inline constexpr std::string_view kCopyMarkerText = ruvo_launcher_lib::own_files::kTimetableCopyText;
inline constexpr std::string_view kStaging = ruvo_launcher_lib::own_files::kTimetableStaging;
inline constexpr std::string_view kChronoCfgMarker = ruvo_launcher_lib::own_files::kChronoCfgCopy;
inline constexpr std::string_view kNewTrips = ".kelvara-new-trips";
inline constexpr std::string_view kBackupSuffix = ".orig";

// Where a map lies: in the content folder, and in the original installation.
struct Place {
  fs::path content;                  // the launcher's content folder
  fs::path map_dir;                  // the folder of the map's file, as resolved across the roots
  fs::path map_rel;                  // the map's folder below the game's root, plain names only
  std::optional<fs::path> game_root;  // the original installation, when known

  // The map argument of a command; its error is the command's error.
  static Answer<Place> of(std::string_view map);
  // The map's folder in the content folder as the disk spells it there, else
  // as the argument names it: copies go beside what is there, in its case.
  [[nodiscard]] fs::path own_dir() const;
  // Whether the editor may write there without copying.
  [[nodiscard]] bool ours(const fs::path& path) const;
  // Whether the path belongs to the original installation.
  [[nodiscard]] bool original(const fs::path& path) const;
};

// Whether the path is the base or lies below it, both taken with links
// resolved (a path not there yet by its nearest existing ancestor).
bool within(const fs::path& path, const fs::path& base);

// Whether a line's or trip's name can be a file name on every system the game runs on.
bool file_name_ok(std::string_view name);

struct Writable {
  fs::path folder;        // where the caller writes
  bool in_place = false;  // the given folder itself, already writable
};

// Makes the timetable folder the loader found writable: the folder itself
// when it is the content folder's own, else its marked copy there.
Answer<Writable> ensure_writable_tt(const Place& place, const fs::path& folder);

// The timetable folders on disk (not through archives), appended unless listed already.
void collect_ttdata_dirs(const fs::path& map_folder, std::vector<fs::path>& out);
void collect_chrono_ttdata(const fs::path& folder, std::vector<fs::path>& out);

// Held by every save and reset for its whole run; the reading command never takes it.
extern std::mutex WRITING;

// ---- the commands ----------------------------------------------------------------

// `timetable`: the map's timetable on the date (none: no Chrono scenario).
Answer<nlohmann::json> load(std::string_view map, const std::optional<std::string>& date);

struct TripEdit {
  std::string trip;
  std::int32_t profile = 0;
  float departure = 0;
};
struct TourEdit {
  std::string number;
  std::string ai_group;
  std::string extra;
  std::vector<TripEdit> trips;
};
struct LineEdit {
  std::string name;
  bool user_allowed = false;
  std::int32_t priority = 0;
  std::vector<TourEdit> tours;
};
struct TripNew {
  std::string name;
  std::string line;
  std::optional<std::string> target_line;
  std::string terminus;
  std::vector<std::int64_t> stops;
  float minutes = 0;
};

// The records read strictly from the page's JSON; failure: "{key}: {reason}".
Answer<LineEdit> line_edit(const nlohmann::json& value);
Answer<TripNew> trip_new(const nlohmann::json& value);

// `timetable_save`: {saved: names written, error: the first failure or null}.
Answer<nlohmann::json> save(std::string_view map, const std::vector<LineEdit>& lines,
                            const std::optional<std::string>& date);
// `timetable_trip_save`: {name}.
Answer<nlohmann::json> save_trip(std::string_view map, const TripNew& trip, const std::optional<std::string>& date);
// `timetable_reset`: {folder, removed, restored}.
Answer<nlohmann::json> reset(std::string_view map);

}  // namespace ruvo_launcher_api::timetable
