// Driver profiles: summaries, the list of drivers, a new driver's file and the
// deletion of a driver with their drive history.
#include "ruvo_launcher_lib/player/profiles.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <unordered_set>

#include "player/profiles_detail.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_content/driver.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/new_file.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ruvo_cfg::ErrorKind;
using ruvo_cfg::Result;

// Limits only the drives handed out with a profile; its figures are worked out from the full
// history.
constexpr std::size_t kListedSessions = 40;

// A name that can only ever name a file inside "Drivers": no separator of
// either system, no drive colon, and no NUL, at which the system would cut
// the path short.
bool plain_file_name(std::string_view name) {
  // The explicit length 4 takes the NUL into the set; without it the view would end in front of
  // it. A name of ".." passes, but drivers_entry makes "...rdr" of it, an ordinary file name.
  return !name.empty() && name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

ruvo_cfg::Error not_plain() { return ruvo_cfg::Error(tr("the name must be a plain file name"), ErrorKind::InvalidInput); }

// "Drivers" as the folder spells it (a copied installation may have "drivers").
fs::path drivers_entry(const fs::path& base, std::string_view name) {
  return ruvo_cfg::walk::as_on_disk(base, "Drivers") / (std::string(name) + ".rdr");
}

// Follows links, so a link to a regular file counts. Any failure of stat, be it a missing file or
// a denied folder, reads as false.
bool is_regular_driver_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ruvo_cfg::Error profile_path_error(const fs::path& path, int errnum) { return ruvo_cfg::os_error(errnum).context(path.string()); }

// Within 32 bits, stopping at the limits.
std::int32_t clamped_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Takes over the totals kept in the driver file. Its distance counts hundreds of metres, so 120
// becomes 12 km.
void figures_from_file(Profile& p, const ruvo_content::driver::Driver& d) {
  p.km = d.hektom / 10;
  p.stops = d.stops;
  p.late = d.late;
  p.early = d.early;
  p.tickets = d.tickets;
  p.cash = d.cash;
  p.crashes = d.crashs[0];
  p.hurt = d.crashs[1];
  const auto& r = d.rating;
  // A share of faults from 0 to 1, turned round into a percentage: 0.25 gives 75. Values outside
  // that range are cut to it first.
  p.rating_driving = (1 - std::min(1.0, std::max(0.0, r[0]))) * 100;
  p.rating_comfort = r[4] > 0 ? r[1] * 100 / r[4] : 100;
  // At most 2 points per ticket are assumed: r[2] = 10 and r[3] = 15 gives 1500 / 20 = 75. As with
  // comfort above, nothing counted yet means 100 and avoids a division by zero.
  p.rating_tickets = r[2] > 0 ? r[3] * 100 / (2 * r[2]) : 100;
}

// Works the figures out from the drives when there is no readable driver file. Tickets and cash
// are added straight onto the profile, so it must come in with both still at their starting
// values.
void figures_from_history(Profile& p, const std::vector<Session>& kept) {
  double metres = 0;
  // Each drive holds 32-bit counts whose sum may not fit 32 bits, so they are added in 64 bits and
  // clamped at the end.
  std::int64_t stops = 0, early = 0, late = 0, crashes = 0, hurt = 0;
  double driving = 0, comfort = 0, ticketing = 0;
  for (const Session& s : kept) {
    metres += s.metres;
    stops += s.stops;
    early += s.early;
    late += s.late;
    crashes += s.crashes;
    hurt += s.hurt;
    p.tickets += s.tickets;
    p.cash += s.cash;
    driving += s.driving;
    comfort += s.comfort;
    ticketing += s.ticketing;
  }
  p.km = metres / 1000;
  p.stops = clamped_i32(stops);
  p.early = clamped_i32(early);
  p.late = clamped_i32(late);
  p.crashes = clamped_i32(crashes);
  p.hurt = clamped_i32(hurt);
  // The ratings are plain means in which each drive weighs the same, however long: 90 and 70 give
  // 80. Without a drive they keep the values the profile came with.
  if (!kept.empty()) {
    const auto n = static_cast<double>(kept.size());
    p.rating_driving = driving / n;
    p.rating_comfort = comfort / n;
    p.rating_tickets = ticketing / n;
  }
}

// The names of the driver files of one "Drivers" folder; a folder that cannot
// be listed adds nothing, and only regular files count.
void add_driver_names(const fs::path& folder, std::vector<std::string>& names) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (ruvo_cfg::ascii_lower(p.extension().native()) != ".rdr") continue;
    // A separate code, so that one entry whose type cannot be read is passed over and does not end
    // the loop, which stops when `ec` is set.
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    names.push_back(ruvo_cfg::path_text(p.stem()));
  }
}

}  // namespace

void to_json(json& out, const Profile& p) {
  out = json{{"name", p.name},
             {"file", p.file},
             {"hours", p.hours},
             {"km", p.km},
             {"xp", p.xp},
             {"level", p.level},
             {"next_level_xp", p.next_level_xp},
             {"stops", p.stops},
             {"early", p.early},
             {"late", p.late},
             {"tickets", p.tickets},
             {"cash", p.cash},
             {"crashes", p.crashes},
             {"hurt", p.hurt},
             {"rating_driving", p.rating_driving},
             {"rating_comfort", p.rating_comfort},
             {"rating_tickets", p.rating_tickets},
             {"sessions", p.sessions},
             {"exists", p.exists}};
}

// New driver files go to the content folder if there is one, else to the game folder. The path is
// only put together here; the file need not exist.
fs::path driver_write_path(const fs::path& game_folder, std::string_view name) {
  const std::optional<fs::path> content = content_dir();
  return drivers_entry(content ? *content : game_folder, name);
}

// A driver in the write location hides one of the same name in the game folder. If neither exists,
// the game folder's path comes back, so callers still have to check it.
fs::path driver_read_path(const fs::path& game_folder, std::string_view name) {
  fs::path written = driver_write_path(game_folder, name);
  if (is_regular_driver_file(written)) return written;
  return drivers_entry(game_folder, name);
}

// Puts a profile together from two sources: hours, experience and level come from the drive
// history, the other figures from the driver file if it loads, else from the history as well. A
// name known to neither is no error; it gives a profile with `exists` false and no drives.
Result<Profile> get_profile(std::string_view asked) {
  auto game = root();
  if (!game) return ruvo_cfg::fail(game.error());
  const std::string name(ruvo_cfg::trim(asked));
  if (name.empty()) return ruvo_cfg::fail(tr("a profile needs a name"), ErrorKind::InvalidInput);
  // Like create and delete: "../../x" must not read driver files anywhere.
  if (!plain_file_name(name)) return ruvo_cfg::fail(not_plain());

  Profile p;
  p.name = name;
  p.file = "Drivers/" + name + ".rdr";
  // A pipe or a folder named like a driver file is no file, and is never opened.
  const fs::path read_from = driver_read_path(*game, name);
  std::optional<ruvo_content::driver::Driver> driver;
  if (is_regular_driver_file(read_from)) {
    // A file that does not load is treated like a missing one, so the figures then come from the
    // history.
    if (auto loaded = ruvo_content::driver::Driver::load(read_from)) driver = std::move(*loaded);
  }

  std::vector<Session> kept;
  for (Session& s : sessions()) {
    // Compared without regard to ASCII case, as in list_profiles and delete_profile, so the three
    // agree on whose drive it is.
    if (ruvo_cfg::equals_ascii_nocase(s.driver, name)) kept.push_back(std::move(s));
  }
  double seconds = 0;
  for (const Session& s : kept) {
    // Summed over all of the driver's drives, before the list is cut to kListedSessions.
    p.xp = detail::saturating_add(p.xp, xp_of(s));
    seconds += s.seconds;
  }
  const Level level = level_of(p.xp);
  p.level = level.level;
  p.next_level_xp = level.next_level_xp;
  p.hours = seconds / 3600;

  p.exists = driver.has_value();
  if (driver) {
    figures_from_file(p, *driver);
  } else {
    figures_from_history(p, kept);
  }
  // Must come after the figures, or they would cover only the listed drives. sessions() gives the
  // newest first, so cutting the end drops the oldest.
  if (kept.size() > kListedSessions) kept.resize(kListedSessions);
  p.sessions = std::move(kept);
  return p;
}

// Collects names from the driver files of both folders and then adds drivers known only from the
// history. The result is sorted by bytes, so capitals come before small letters.
Result<std::vector<std::string>> list_profiles() {
  auto game = root();
  if (!game) return ruvo_cfg::fail(game.error());
  std::vector<std::string> names;
  for (const fs::path& folder : ruvo_cfg::walk::spellings(*game, "Drivers")) add_driver_names(folder, names);
  if (const std::optional<fs::path> content = content_dir()) {
    for (const fs::path& folder : ruvo_cfg::walk::spellings(*content, "Drivers")) add_driver_names(folder, names);
  }

  std::unordered_set<std::string> known;
  for (const std::string& n : names) known.insert(ruvo_cfg::ascii_lower(n));
  for (Session& s : sessions()) {
    // insert tells whether the lower-case name was new. A history of "TRAM" beside a file
    // "Tram.rdr" adds nothing, and of several spellings found only in the history, the one of the
    // newest drive is listed.
    if (known.insert(ruvo_cfg::ascii_lower(s.driver)).second) names.push_back(std::move(s.driver));
  }
  std::sort(names.begin(), names.end());
  // Drops exact repeats, such as a driver with a file in both folders. Two files that differ in
  // case both stay, since they are different files.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Makes the driver's file if there is none and selects the driver in the configuration. For an
// existing driver the file is left as it is, `sex` is ignored and only the selection changes.
Result<Profile> create_profile(std::string_view asked, std::string_view sex) {
  auto game = root();
  if (!game) return ruvo_cfg::fail(game.error());
  const std::string name(ruvo_cfg::trim(asked));
  if (!plain_file_name(name)) return ruvo_cfg::fail(not_plain());

  const fs::path written = driver_write_path(*game, name);
  std::error_code ec;
  fs::create_directories(written.parent_path(), ec);
  if (ec) return ruvo_cfg::fail(profile_path_error(written.parent_path(), ec.value()));

  // Two tests, since the first also stops at an entry that is no regular file, and the second
  // finds a driver that exists only in the game folder.
  if (!entry_exists(written) && !is_regular_driver_file(driver_read_path(*game, name))) {
    ruvo_content::driver::Driver fresh;
    fresh.path = written;
    fresh.name = name;
    fresh.sex = std::string(ruvo_cfg::trim(sex));
    if (fresh.sex.empty()) fresh.sex = "M";
    auto bytes = fresh.to_bytes();
    if (!bytes) return ruvo_cfg::fail(bytes.error());
    // The engine may have made the file meanwhile: then its file stays.
    if (auto placed = place_new_file(written, *bytes); !placed) return ruvo_cfg::fail(placed.error());
  }

  // Comes after the file, so a failed creation does not leave the configuration pointing at a
  // driver that was never made. If saving fails, the file stays and a second call goes straight to
  // this step.
  Config config = load_config();
  config.profile = name;
  if (auto saved = save_config(config); !saved) return ruvo_cfg::fail(saved.error());
  return get_profile(name);
}

// Deletes the driver's file in the content folder and then the records of their drives. A driver
// file found only in the game folder refuses the whole call before anything is deleted. With no
// file at all the history is still cleared.
Result<void> delete_profile(std::string_view asked) {
  const std::string name(ruvo_cfg::trim(asked));
  if (!plain_file_name(name)) return ruvo_cfg::fail(not_plain());
  auto game = root();
  if (!game) return ruvo_cfg::fail(game.error());

  const std::optional<fs::path> content = content_dir();
  const fs::path own = content ? drivers_entry(*content, name) : fs::path();
  if (content && is_regular_driver_file(own)) {
    if (::unlink(own.c_str()) != 0) return ruvo_cfg::fail(profile_path_error(own, errno));
  } else if (is_regular_driver_file(drivers_entry(*game, name))) {
    return ruvo_cfg::fail(trf("'{name}' belongs to the original RUVO 2 installation, which is not changed",
                              {{"name", name}}),
                          ErrorKind::InvalidInput);
  }

  const fs::path folder = sessions_dir();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // No folder means no drive was ever recorded, which is as good as deleted.
    if (errno == ENOENT) return {};
    return ruvo_cfg::fail(profile_path_error(folder, errno));
  }
  const int dir_fd = ::dirfd(dir);
  // From here on failures set `outcome` and break, so that closedir below is always reached.
  // Records deleted before a failure stay deleted, and a second call carries on with the rest.
  Result<void> outcome;
  while (true) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end;
    // clearing it first is what tells the two apart.
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (e == nullptr) {
      if (errno != 0) outcome = ruvo_cfg::fail(profile_path_error(folder, errno));
      break;
    }
    const std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    bool regular = e->d_type == DT_REG;
    // For file systems that report no type. The link itself is examined and not its target, so
    // links are passed over here although sessions() reads them.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome = ruvo_cfg::fail(profile_path_error(folder / e->d_name, errno));
        break;
      }
      regular = S_ISREG(st.st_mode);
    }
    if (!regular) continue;
    const std::optional<std::string> text = detail::read_record_at(dir_fd, e->d_name);
    const std::optional<Session> record = text ? parse_session(*text) : std::nullopt;
    // A record that cannot be read or parsed stays, since nothing shows whose drive it is.
    if (!record || !ruvo_cfg::equals_ascii_nocase(record->driver, name)) continue;
    if (::unlinkat(dir_fd, e->d_name, 0) != 0) {
      outcome = ruvo_cfg::fail(profile_path_error(folder / e->d_name, errno));
      break;
    }
  }
  ::closedir(dir);
  return outcome;
}

}  // namespace ruvo_launcher_lib
