// The inspection before an install, and zip archives used in place: checked
// for a layout the game can read as it is, then linked, moved or copied into
// content/Archives (a copy only through the job's staging folder) and mounted.
#include "ruvo_launcher_lib/install/in_place.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "install/archive_totals.hpp"
#include "install/pipeline_parts.hpp"
#include "install/texts.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"
#include "ruvo_launcher_lib/install/source.hpp"

namespace ruvo_launcher_lib::install {

namespace fs = std::filesystem;
using ruvo_cfg::Result;
using ruvo_launcher_lib::detail::path_text;

namespace {

// Used where free_space gives no value: being the largest number, it lets a "needed > free" test
// pass, so a disk that cannot be measured does not stop an install.
constexpr std::uint64_t kUnknownFree = std::numeric_limits<std::uint64_t>::max();

// Links are followed. The answer 0 stands for an empty file as well as for a folder or something
// that cannot be looked at.
std::uint64_t file_length(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Compares device and inode, so a hard link or a symbolic link to the same file counts as the
// same, however the paths are spelled. If either side is missing the answer is false.
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Takes `info` by value with free_bytes and archive_bytes already filled in by `inspect`, and adds
// what the plan of the listed entries tells. No entry is unpacked for it: the sizes come from the
// listing.
Result<SourceInfo> inspect_zip(const fs::path& content, const std::optional<fs::path>& root, const fs::path& path,
                               SourceInfo info) {
  const std::string shown = path_text(path);
  struct stat st {};
  // Looked at before opening, so that a missing file is reported with the system's own error and
  // not as a bad zip.
  if (::stat(path.c_str(), &st) != 0) {
    return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(fmt::format("opening {}", shown)));
  }
  auto zip = ruvo_cfg::vfs::ZipArchive::open(path);
  if (!zip) return ruvo_cfg::fail(zip.error().context(trf("{name} is not a readable zip archive", {{"name", shown}})));
  // list_zip reports to a job; this one exists for that call alone and is dropped on return.
  Job looking(path, 0, InstallMode::Extract, false);
  auto listed = source::list_zip(**zip, looking);
  if (!listed) return ruvo_cfg::fail(listed.error());
  // "bus.zip" gives "bus"; a path without a file name gives an empty stem, and the plan then goes
  // by "mod".
  const std::string stem = path_text(path.filename().stem());
  const std::string name = stem.empty() ? std::string("mod") : stem;
  const Plan plan = install::plan(listed->entries, name, Installed{content, root});
  info.is_archive = true;
  info.is_zip = true;
  if (plan.mappings.empty()) {
    // A plan without mappings is not a failure: the caller gets a filled answer with the reason in
    // in_place, and the suggestion below falls to Extract.
    info.needed_bytes = needed_for(0);
    info.fits = info.free_bytes >= info.needed_bytes;
    info.in_place = tr("nothing in it the game would use");
    info.in_place_ok = false;
  } else {
    for (const Mapping& m : plan.mappings) info.files += m.files.size();
    info.unpacked_bytes = plan.bytes();
    info.needed_bytes = needed_for(info.unpacked_bytes);
    info.fits = info.needed_bytes <= info.free_bytes;
    // The same check decides whether in-place use is offered. Its failure is not passed on as an
    // error; the text becomes the reason, and an empty in_place means there is nothing against it.
    auto layout = in_place_layout(path, plan);
    info.in_place_ok = layout.has_value();
    info.in_place = layout ? std::string() : ruvo_cfg::err(layout.error());
  }
  // Unpacking is preferred. With 12 GB needed and 5 GB free a well laid out zip suggests InPlace;
  // with 20 GB free, or with a layout that does not match, it suggests Extract.
  info.suggested = info.in_place_ok && !info.fits ? InstallMode::InPlace : InstallMode::Extract;
  return info;
}

// The mod whose record holds content/Archives/<name> (any letter case), when
// it is not the mod called `name` itself.
std::optional<std::string> other_holder(const fs::path& content, const std::string& name) {
  // Same form as the path `place_archive` records, so whole strings can be compared:
  // "archives/BUS.zip" matches "Archives/bus.zip".
  const std::string path = fmt::format("{}/{}", "Archives", name);
  for (const mods::Mod& mod : mods::load(content).mods) {
    // An archive's own record carries its file name as the mod name; skipping it lets the same
    // archive be installed again.
    if (ruvo_cfg::equals_ascii_nocase(mod.name, name)) continue;
    for (const std::string& p : mod.paths) {
      if (ruvo_cfg::equals_ascii_nocase(p, path)) return mod.name;
    }
  }
  return std::nullopt;
}

// The fallback of `place_archive` when no hard link can be made. The space check comes before the
// first byte is written, so a refusal leaves no partial file.
Result<void> copy_into_staging(Job& job, const fs::path& content, const fs::path& from, const fs::path& to,
                               const std::string& name, std::uint64_t size) {
  const std::uint64_t margin = kept_free(size);
  const std::uint64_t needed = needed_for(size);
  const std::uint64_t free = free_space(content).value_or(kUnknownFree);
  // Set before the check, so the job's progress shows both numbers even when the copy is refused.
  job.set(step::Space{free, needed});
  if (needed > free) {
    return ruvo_cfg::fail(trf(
        "not enough disk space to copy {name} ({size}) into {folder}: with {margin} kept free that needs {needed}, but "
        "only {free} is free. Nothing was copied.",
        {{"name", name},
         {"size", gb(size)},
         {"folder", path_text(content / "Archives")},
         {"margin", gb(margin)},
         {"needed", gb(needed)},
         {"free", gb(free)}}));
  }
  job.state("copying", trf("copying the archive ({size})", {{"size", gb(size)}}));
  pipeline_parts::WriteMeter meter(job, content);
  // One buffer of 1 MiB (1 << 20 bytes) serves the whole copy, so memory use does not grow with
  // the archive.
  std::string buffer(std::size_t{1} << 20, '\0');
  return pipeline_parts::copy_counted(from, to, size, meter, buffer);
}

}  // namespace

// Sorts the path by archive kind: something that is no known archive gets a plain answer, a zip is
// listed and planned, and the other kinds are only totalled. An error comes back only when a
// recognised archive cannot be read.
Result<SourceInfo> inspect(const fs::path& content, const std::optional<fs::path>& root, const fs::path& path) {
  SourceInfo info;
  info.free_bytes = free_space(content).value_or(kUnknownFree);
  info.archive_bytes = file_length(path);
  const std::optional<ArchiveKind> kind = source::archive_kind(path);
  // Not an archive, so nothing is measured: the archive size is cleared and `fits` is set without
  // a comparison.
  if (!kind) {
    info.archive_bytes = 0;
    info.fits = true;
    info.in_place = tr("only a .zip archive can be used in place");
    info.suggested = InstallMode::Extract;
    return info;
  }
  if (*kind == ArchiveKind::Zip) return inspect_zip(content, root, path, info);
  auto totals = source::archive_totals(path, *kind);
  if (!totals) return ruvo_cfg::fail(totals.error());
  info.is_archive = true;
  info.files = totals->files;
  info.unpacked_bytes = totals->bytes;
  // An unpacking keeps the running floor free beside what it writes.
  const std::uint64_t sum = totals->bytes + kRunningFloor;
  // An unsigned sum that overflows wraps to less than either part, which this comparison catches.
  // In 8 bits, 250 + 10 would give 4, and 4 < 250. The need is then capped at the largest number
  // instead of looking tiny.
  info.needed_bytes = sum < totals->bytes ? kUnknownFree : sum;
  info.fits = info.needed_bytes <= info.free_bytes;
  info.in_place = "7z and RAR archives must be unpacked";
  info.suggested = InstallMode::Extract;
  return info;
}

// A zip can be read as it is when each mapping's source is the archive's prefix followed by its
// target, ignoring ASCII case. With prefix "MyBus/" and target "Vehicles/Bus", the source
// "MyBus/Vehicles/Bus" passes and "Extra/Vehicles/Bus" does not. An empty plan passes too, so
// `inspect_zip` handles that case before asking.
Result<void> in_place_layout(const fs::path& archive, const Plan& plan) {
  auto zip = ruvo_cfg::vfs::ZipArchive::open(archive);
  if (!zip) return ruvo_cfg::fail(zip.error().context(fmt::format("reading {}", path_text(archive))));
  // Slashes at the end are taken off, so that the join below puts exactly one between prefix and
  // target.
  std::string prefix = (*zip)->prefix();
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  prefix = ruvo_cfg::ascii_lower(prefix);
  std::string why;
  for (const Mapping& m : plan.mappings) {
    if (m.waiting) continue;
    const std::string target = ruvo_cfg::ascii_lower(m.target);
    const std::string expected = prefix.empty() ? target : prefix + "/" + target;
    if (expected == ruvo_cfg::ascii_lower(m.source)) continue;
    // An empty source means the mapping starts at the top of the archive, which has no path to
    // show.
    const std::string item = m.source.empty() ? tr("the archive itself") : m.source;
    // The loop goes on after a mismatch, so the message names every misplaced item, separated by
    // "; ".
    why += (why.empty() ? "" : "; ") +
           trf("{item} (the game would look for it at {path})", {{"path", expected}, {"item", item}});
  }
  if (why.empty()) return {};
  return ruvo_cfg::fail(trf("the archive is not laid out like an RUVO 2 folder, so it has to be unpacked: {why}", {{"why", why}}));
}

// The order matters: the name and its owner are checked before anything is written, the link or
// copy is normally made before the lock, and under the lock a rename puts the file in place.
// Mounting and recording come last, when the file stands under its final name.
Result<void> place_archive(Job& job, const fs::path& content, const fs::path& archive, const Plan& plan) {
  // 1. A name that can stand in the content folder as it is.
  const std::string name = path_text(archive.filename());
  // The name is used on disk and in the record alike, so one that safe_rel would alter is refused,
  // not quietly changed.
  const auto clean = safe_rel(name);
  if (name.empty() || !clean || *clean != name || name.find('/') != std::string::npos) {
    return ruvo_cfg::fail(tr_holes("{} has a name that cannot be used", {path_text(archive)}));
  }
  const std::string recorded = fmt::format("{}/{}", "Archives", name);
  if (auto holder = other_holder(content, name)) {
    return ruvo_cfg::fail(trf("Archives/{name} belongs to {mod}; rename the archive and install it again",
                              {{"mod", *holder}, {"name", name}}));
  }
  // 2-3. Its place and size.
  const fs::path folder = content / "Archives";
  {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ruvo_cfg::fail(ruvo_cfg::os_error(ec.value()).context(fmt::format("creating {}", path_text(folder))));
  }
  const fs::path place = folder / name;
  // Read now because a move takes the file away from this path, and the size is needed again at
  // the end.
  const std::uint64_t size = file_length(archive);
  job.set(step::Counts{1, size});

  // 4-8. Already there, moved out of the inbox, linked, or copied. Only the
  // content folder's own inbox entry is moved: one that is a link (to a file
  // outside, say) is linked or copied from where it points, and stays.
  const bool movable = job.from_inbox && pipeline_parts::own_entry(content, archive);
  // Has to be known before any rename: renaming one hard link of a file onto another does nothing
  // and still reports success.
  const bool there = same_file(archive, place);
  std::string how;
  std::optional<fs::path> staged;
  // Leaves the archive ready in the staging folder and sets `staged` and `how`. It runs at most
  // once: before the lock when no move is to be tried, or under it after a move has failed.
  const auto stage = [&]() -> Result<void> {
    const fs::path staging = staging_dir(content, job.id);
    if (const std::error_code ec = make_staging(staging)) {
      return ruvo_cfg::fail(ruvo_cfg::os_error(ec.value()).context(fmt::format("creating {}", path_text(staging))));
    }
    std::error_code ec;
    // link() on Linux does not follow a symbolic link, so without this the link itself would end
    // up in Archives instead of the file.
    const fs::path real = fs::canonical(archive, ec);
    if (ec) return ruvo_cfg::fail(ruvo_cfg::os_error(ec.value()).context(fmt::format("reading {}", path_text(archive))));
    staged = staging / name;
    ::unlink(staged->c_str());
    // A hard link shares the data with the original, which also means that a later change written
    // into either shows in both. It fails across file systems, for one; whatever the cause, a copy
    // is tried instead.
    if (::link(real.c_str(), staged->c_str()) == 0) {
      how = tr("linked: no disk space used, the archive also stays where it was");
    } else {
      if (auto copied = copy_into_staging(job, content, real, *staged, name, size); !copied) return copied;
      how = tr("copied");
    }
    return {};
  };
  // An inbox entry that can be moved is not staged yet, since a successful rename makes that work
  // needless.
  if (!there && !movable) {
    if (auto done = stage(); !done) return done;
  }
  // From here until it is recorded, no other launcher changes the mods.
  auto placing = pipeline_parts::placing_lock(job, content);
  if (!placing) return ruvo_cfg::fail(placing.error());
  if (there) {
    how = tr("already in place");
  } else if (movable && ::rename(archive.c_str(), place.c_str()) == 0) {
    how = tr("moved from the Mods folder");
  } else {
    if (!staged) {
      if (auto done = stage(); !done) return done;  // the move failed (another disk)
    }
    // The last look at cancel: once the rename below succeeds the archive is in place, and the
    // install runs on to its summary.
    if (job.cancel.load()) return ruvo_cfg::fail(Cancelled::error());
    job.state("moving", tr("putting the archive into place"));
    // The rename puts the finished file in as a whole, replacing an earlier archive of that name,
    // so a reader does not meet a half-copied one.
    if (::rename(staged->c_str(), place.c_str()) != 0) {
      return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(fmt::format("moving into {}", path_text(place))));
    }
    // The inbox item is kept among the installed ones, never deleted.
    if (job.from_inbox) (void)pipeline_parts::put_away(content, archive);
  }

  // 9. Counted, mounted, recorded.
  job.bytes_done.store(size);
  // A link or a move copies no bytes that could be counted, so both counters are set straight to
  // the totals given by Counts.
  job.files_done.store(1);
  mount_archive(place);
  // The archive is already placed and mounted, so a record that cannot be saved becomes a warning
  // and the install still succeeds.
  if (auto saved = mods::record(content, name, {recorded}); !saved) {
    job.set(step::Warning{trf("the mods list could not be updated: {e}", {{"e", ruvo_cfg::err(saved.error())}})});
  }

  // 10. The summary.
  std::vector<std::string> items;
  std::vector<std::string> shown;
  // `items` feeds the sentence below and `shown` the list of installed things, as in "Vehicles/Bus
  // (in Archives/bus.zip)".
  for (const Mapping& m : plan.mappings) {
    if (m.waiting) continue;
    items.push_back(m.target);
    shown.push_back(fmt::format("{} (in {}/{})", m.target, "Archives", name));
  }
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
  const std::string summary =
      items.empty()
          ? trf("{name} used in place ({how}) as {path} - its content is in the lists now; the game reads it without "
                "unpacking",
                {{"how", how}, {"path", recorded}, {"name", name}})
          : trf("{name} used in place ({how}) as {path} - {items} are in the lists now; the game reads it without "
                "unpacking",
                {{"how", how}, {"path", recorded}, {"items", list}, {"name", name}});
  // This fills in the result but does not end the job, which stays active until a step such as
  // Done is set.
  job.set(step::Summary{shown, {}, summary});
  return {};
}

}  // namespace ruvo_launcher_lib::install
