// The work of one install job: the source listed (or a 7z or RAR archive
// unpacked into staging), planned, measured against the disk, then either
// staged whole and moved into the content folder, or handed to the in-place
// path. Nothing reaches the installed content before every file is staged.
#include "ruvo_launcher_lib/install/housekeeping.hpp"
#include "ruvo_launcher_lib/install/pipeline.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/links_out.hpp"
#include "base/path_text.hpp"
#include "install/pipeline_parts.hpp"
#include "install/texts.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/in_place.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_launcher_lib/install/placing.hpp"
#include "ruvo_launcher_lib/install/plan.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"
#include "ruvo_launcher_lib/install/source.hpp"

namespace ruvo_launcher_lib::install {

namespace fs = std::filesystem;
using ruvo_cfg::Result;
using ruvo_launcher_lib::detail::path_text;
using ruvo_launcher_lib::detail::starts_with_components;

namespace {

constexpr std::uint64_t kUnmeasured = std::numeric_limits<std::uint64_t>::max();

std::mutex step_hook_lock;
std::function<void(std::string_view)> step_hook;

void reached(std::string_view step) {
  std::function<void(std::string_view)> hook;
  {
    const std::lock_guard hold(step_hook_lock);
    hook = step_hook;
  }
  if (hook) hook(step);
}
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;

bool is_folder_here(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool present_unfollowed(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// The same folder, by canonical path or by device and file number.
bool same_folder_as(const fs::path& a, const fs::path& b) {
  std::error_code ec_a;
  std::error_code ec_b;
  const fs::path ca = fs::weakly_canonical(a, ec_a);
  const fs::path cb = fs::weakly_canonical(b, ec_b);
  if (!ec_a && !ec_b && ca == cb) return true;
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Inside the folder by its written path, or by where its links lead.
bool lies_inside(const fs::path& path, const fs::path& folder) {
  if (starts_with_components(path, folder)) return true;
  std::error_code ec_p;
  std::error_code ec_f;
  const fs::path cp = fs::weakly_canonical(path, ec_p);
  const fs::path cf = fs::weakly_canonical(folder, ec_f);
  return !ec_p && !ec_f && starts_with_components(cp, cf);
}

fs::path last_component(const fs::path& source) {
  const fs::path normal = source.lexically_normal();
  return normal.has_filename() ? normal.filename() : normal.parent_path().filename();
}

std::string mod_name_of(const fs::path& source, bool archive) {
  const fs::path last = last_component(source);
  const std::string name = path_text(archive ? last.stem() : last);
  const auto clean = safe_rel(name);
  return clean && *clean == name ? name : std::string("mod");
}

// Devices, pipes and sockets found in a folder are named, a few of them.
void warn_special(Job& job, const std::vector<std::string>& special) {
  if (special.empty()) return;
  std::string examples;
  for (std::size_t i = 0; i < special.size() && i < 4; ++i) examples += (i == 0 ? "" : ", ") + special[i];
  job.set(step::Warning{trf("entries left out because they are not plain files (devices, pipes or sockets): {count} (e.g. {examples})",
                            {{"count", special.size()}, {"examples", examples}})});
}

// Where the files of a listing are read from while staging.
struct SourceListing {
  std::vector<Entry> entries;
  std::vector<fs::path> paths;                           // a folder or unpacked archive
  std::shared_ptr<const ruvo_cfg::vfs::ZipArchive> zip;  // or the zip archive
  std::vector<ruvo_cfg::vfs::ZipRecord> records;         // with its members
};

Result<SourceListing> list_source(Job& job, const fs::path& content, std::optional<ArchiveKind> kind, bool& moving) {
  SourceListing out;
  const std::string shown = path_text(job.source);
  if (kind == ArchiveKind::SevenZ || kind == ArchiveKind::Rar) {
    job.state("unpacking", tr("checking the archive and unpacking it into staging"));
    const fs::path unpacked = staging_dir(content, job.id) / "source";
    if (auto done = source::unpack_archive(job, content, job.source, unpacked, *kind); !done) {
      return ruvo_cfg::fail(done.error());
    }
    auto listed = source::list_folder(unpacked, job);
    if (!listed) return ruvo_cfg::fail(listed.error());
    if (listed->refused != 0) {
      job.set(step::Warning{trf("files left out because their names cannot be installed safely: {refused}",
                                {{"refused", listed->refused}})});
    }
    out.entries = std::move(listed->entries);
    out.paths = std::move(listed->paths);
    moving = true;
    return out;
  }
  if (kind == ArchiveKind::Zip) {
    job.state("planning", tr("reading the archive's table of contents"));
    struct stat st {};
    if (::stat(job.source.c_str(), &st) != 0) {
      return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(fmt::format("opening {}", shown)));
    }
    auto zip = ruvo_cfg::vfs::ZipArchive::open(job.source);
    if (!zip) return ruvo_cfg::fail(zip.error().context(trf("{name} is not a readable zip archive", {{"name", shown}})));
    auto listed = source::list_zip(**zip, job);
    if (!listed) return ruvo_cfg::fail(listed.error());
    if (!listed->problems.empty()) {
      std::string comma_list;
      for (const std::string& p : listed->problems) comma_list += (comma_list.empty() ? "" : "; ") + p;
      return ruvo_cfg::fail(fmt::format("{}: {}", shown, comma_list));
    }
    auto records = (*zip)->directory();
    if (!records) return ruvo_cfg::fail(records.error().context(trf("{name} is not a readable zip archive", {{"name", shown}})));
    out.entries = std::move(listed->entries);
    out.zip = std::move(*zip);
    out.records = std::move(*records);
    moving = false;
    return out;
  }
  job.state("planning", tr("listing the folder"));
  auto listed = source::list_folder(job.source, job);
  if (!listed) return ruvo_cfg::fail(listed.error());
  if (listed->refused != 0) {
    job.set(step::Warning{trf("files left out because their names cannot be installed safely (a '..', '\\' or ':' in them): "
                              "{refused}",
                              {{"refused", listed->refused}})});
  }
  warn_special(job, listed->special);
  out.entries = std::move(listed->entries);
  out.paths = std::move(listed->paths);
  // The files of an inbox folder are linked into staging and then unlinked
  // from the inbox; an inbox entry that leads elsewhere is copied instead, so
  // nothing outside the content folder is ever unlinked.
  moving = job.from_inbox && pipeline_parts::own_entry(content, job.source);
  return out;
}

void report_plan(Job& job, const Plan& plan, const std::string& mod_name) {
  for (const Mapping& m : plan.mappings) {
    job.set(step::Report{fmt::format("{} -> {}{}/ ({} files, {}){}", m.source.empty() ? mod_name : m.source,
                                     m.waiting ? fmt::format("Mods/{}/{}/", "waiting", mod_name) : std::string(),
                                     m.target, m.files.size(), gb(m.bytes),
                                     m.label.empty() ? std::string() : fmt::format(" - {}", m.label))});
  }
  job.set(step::Lines{plan.notes, plan.warnings});
}

// Stages one file of the listing at `to`: a hard link when moving (falling
// back to a copy), else a copy in 1 MiB blocks.
Result<void> stage_file(Job& job, const SourceListing& listing, const Entry& entry, const fs::path& to, bool moving,
                        pipeline_parts::WriteMeter& meter, std::string& buffer) {
  if (listing.zip) {
    const ruvo_cfg::vfs::ZipRecord* record =
        entry.index < listing.records.size() ? &listing.records[entry.index] : nullptr;
    if (record == nullptr) {
      return ruvo_cfg::fail(ruvo_cfg::Error("no such member").context(fmt::format("reading {} from the archive", entry.name)));
    }
    // An error of the writing side keeps its own words; only the reading is
    // the archive's fault.
    bool sink_failed = false;
    return pipeline_parts::write_new_file(to, [&](const pipeline_parts::BlockSink& put) -> Result<void> {
      auto read = listing.zip->read_blocks(*record, [&](std::string_view block) -> Result<void> {
        auto wrote = put(block);
        if (wrote) wrote = meter.wrote(block.size());
        if (!wrote) sink_failed = true;
        return wrote;
      });
      if (!read && !sink_failed) {
        return ruvo_cfg::fail(read.error().context(
            trf("unpacking {name} (the archive may be damaged)", {{"name", entry.name}})));
      }
      return read;
    });
  }
  const fs::path& from = listing.paths.at(entry.index);
  // Staging is fresh and a mapping's names are distinct, so the place is
  // normally free; only a taken one is cleared before the second try.
  const auto linked = [&] {
    if (::link(from.c_str(), to.c_str()) != 0 &&
        (errno != EEXIST || ::unlink(to.c_str()) != 0 || ::link(from.c_str(), to.c_str()) != 0)) {
      return false;
    }
    // What the listing saw as a file may have been swapped for something else
    // since; the copy below refuses that.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    ::unlink(to.c_str());
    return false;
  };
  if (moving && linked()) {
    job.add_linked(from);
    job.bytes_done.fetch_add(entry.size);
    return {};
  }
  return pipeline_parts::copy_counted(from, to, entry.size, meter, buffer);
}

Result<void> stage_all(Job& job, const SourceListing& listing, const Plan& plan, const fs::path& staging,
                       const fs::path& content, bool moving) {
  pipeline_parts::WriteMeter meter(job, content);
  std::string buffer(kCopyBuffer, '\0');
  fs::path made;  // the folder created last: files of one folder come together
  for (std::size_t i = 0; i < plan.mappings.size(); ++i) {
    const fs::path stage = staging / fmt::format("{}", i);
    for (const auto& [index, rel] : plan.mappings[i].files) {
      if (job.cancel.load()) return ruvo_cfg::fail(Cancelled::error());
      if (auto ok = check_rel(rel); !ok) return ruvo_cfg::fail(ok.error());
      const fs::path to = stage / std::string(rel);
      if (to.parent_path() != made) {
        std::error_code ec;
        fs::create_directories(to.parent_path(), ec);
        if (ec) {
          return ruvo_cfg::fail(ruvo_cfg::os_error(ec.value()).context(fmt::format("creating {}", path_text(to.parent_path()))));
        }
        made = to.parent_path();
      }
      if (auto staged = stage_file(job, listing, listing.entries.at(index), to, moving, meter, buffer); !staged) {
        return staged;
      }
      job.files_done.fetch_add(1);
    }
  }
  return {};
}

std::string content_relative(const fs::path& path, const fs::path& content) {
  std::string rel = path_text(path.lexically_relative(content).generic_string());
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return rel;
}

// The folders and files a mapping creates in the content folder, for removal.
std::vector<std::string> new_items_of(const Mapping& m, const fs::path& target, const fs::path& content) {
  std::vector<std::string> out;
  if (m.target.find('/') != std::string::npos) {
    if (!present_unfollowed(target)) out.push_back(content_relative(target, content));
    return out;
  }
  std::vector<std::string> names;
  for (const auto& file : m.files) {
    const std::string_view rel = file.second;
    const std::string_view first = rel.substr(0, rel.find_first_of("/\\"));
    if (!first.empty()) names.emplace_back(first);
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return ruvo_cfg::ascii_lower(a) < ruvo_cfg::ascii_lower(b); });
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& a, const std::string& b) { return ruvo_cfg::equals_ascii_nocase(a, b); }),
              names.end());
  for (const std::string& name : names) {
    const fs::path place = case_path(target, name);
    if (!present_unfollowed(place)) out.push_back(content_relative(place, content));
  }
  return out;
}

// The registry learns what was placed; a record that cannot be saved is told.
void record_placed(Job& job, const fs::path& content, const std::string& mod_name,
                   const std::vector<std::string>& items) {
  if (auto saved = mods::record(content, mod_name, items); !saved) {
    job.set(step::Warning{trf("the mods list could not be updated: {e}", {{"e", ruvo_cfg::err(saved.error())}})});
  }
}

// Every place the mod goes to, checked before the first move: a folder on the
// way that is a link out of the content folder (a `Vehicles` pointing into the
// original installation) refuses the whole install.
Result<void> no_link_out(const Plan& plan, const fs::path& content, const std::string& mod_name) {
  for (const Mapping& m : plan.mappings) {
    const fs::path target = m.waiting ? content / "Mods" / "waiting" / mod_name / m.target : case_path(content, m.target);
    if (auto link = ruvo_launcher_lib::detail::link_leading_out(content, content_relative(target, content))) {
      return ruvo_cfg::fail(ruvo_launcher_lib::detail::link_out_error(*link));
    }
  }
  return {};
}

struct Moved {
  std::vector<std::string> installed;
  std::vector<std::string> kept_aside;
  std::vector<std::string> new_items;
};

Result<void> move_all(Job& job, const Plan& plan, const fs::path& staging, const fs::path& content,
                      const std::string& mod_name, Moved& moved) {
  job.state("moving", tr("moving the files into the content folder"));
  for (std::size_t i = 0; i < plan.mappings.size(); ++i) {
    const Mapping& m = plan.mappings[i];
    const fs::path stage = staging / fmt::format("{}", i);
    if (!is_folder_here(stage)) continue;
    if (auto ok = check_rel(m.target); !ok) return ruvo_cfg::fail(ok.error());
    const fs::path target = m.waiting ? content / "Mods" / "waiting" / mod_name / m.target : case_path(content, m.target);
    std::vector<std::string> items;
    if (!m.waiting) items = new_items_of(m, target, content);
    auto replaced = move_into(stage, target);
    // What came in before a failure is still the mod's: it is recorded too.
    for (std::string& item : items) {
      if (replaced || present_unfollowed(content / item)) moved.new_items.push_back(std::move(item));
    }
    if (!replaced) return ruvo_cfg::fail(replaced.error().context(fmt::format("moving into {}", path_text(target))));
    if (*replaced != 0) job.set(step::Report{fmt::format("{}: {} existing file(s) replaced", m.target, *replaced)});
    if (m.waiting) {
      moved.kept_aside.push_back(fmt::format("{} ({})", mod_name, m.target));
    } else {
      moved.installed.push_back(m.target);
    }
  }
  return {};
}

std::string comma_list(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

}  // namespace

Result<void> run(Job& job, const fs::path& content, const std::optional<fs::path>& game_dir) {
  if (game_dir && same_folder_as(content, *game_dir)) {
    return ruvo_cfg::fail(tr("the writable content folder is the original RUVO folder; nothing was installed"));
  }
  // 1. What earlier runs left behind goes first.
  for (const std::string& line : cleanup_stale(data_dir(), content)) job.set(step::Report{line});

  // 2-4. What the source is, where it lies, what the mod is called.
  const std::string shown = path_text(job.source);
  const std::optional<ArchiveKind> kind = source::archive_kind(job.source);
  if (!kind && !is_folder_here(job.source)) {
    return ruvo_cfg::fail(trf("{name} is neither a folder nor a supported mod archive (.zip, .7z, .rar)", {{"name", shown}}));
  }
  if (lies_inside(job.source, content) && !job.from_inbox && !lies_inside(job.source, content / "Mods")) {
    return ruvo_cfg::fail(trf("{name} is already inside the content folder", {{"name", shown}}));
  }
  const std::string mod_name = mod_name_of(job.source, kind.has_value());

  // 5-7. The listing and the plan.
  bool moving = false;
  auto listing = list_source(job, content, kind, moving);
  if (!listing) return ruvo_cfg::fail(listing.error());
  if (listing->entries.empty()) return ruvo_cfg::fail(trf("{name} is empty", {{"name", shown}}));
  const Plan plan = install::plan(listing->entries, mod_name, Installed{content, game_dir});
  if (plan.mappings.empty()) {
    return ruvo_cfg::fail(trf("could not tell what {name} is: no Vehicles / maps / Sceneryobjects ... folders and no "
                              ".bus / .sco / .sli / global.cfg files in it",
                              {{"name", shown}}));
  }
  report_plan(job, plan, mod_name);

  // 9. The space figures.
  job.state("checking", tr("checking the free disk space"));
  std::uint64_t files = 0;
  for (const Mapping& m : plan.mappings) files += m.files.size();
  const std::uint64_t bytes = plan.bytes();
  const std::uint64_t needed = moving ? 0 : needed_for(bytes);
  const std::uint64_t free = free_space(content).value_or(kUnmeasured);
  job.set(step::UnpackTotals{files, bytes, free, needed});

  // 10-11. Unpacked or used in place.
  InstallMode decided = InstallMode::Extract;
  std::optional<ruvo_cfg::Error> in_place_error;
  if (kind == ArchiveKind::Zip) {
    if (auto layout = in_place_layout(job.source, plan); !layout) in_place_error = layout.error();
    if (job.mode == InstallMode::Auto) {
      if (needed <= free) {
        decided = InstallMode::Extract;
      } else if (!in_place_error) {
        job.set(step::Report{fmt::format("{} unpacks to {}, which does not fit ({} free): using the archive in place instead",
                                         mod_name, gb(bytes), gb(free))});
        decided = InstallMode::InPlace;
      } else {
        job.set(step::Warning{trf("the archive cannot be used in place either: {e}", {{"e", ruvo_cfg::err(*in_place_error)}})});
      }
    } else {
      decided = job.mode;
    }
  } else if (!kind) {
    decided = job.mode == InstallMode::InPlace ? InstallMode::InPlace : InstallMode::Extract;
    in_place_error = ruvo_cfg::Error(tr("only a .zip archive can be used in place; this archive must be unpacked"));
  }
  job.set(step::Mode{decided});
  if (decided == InstallMode::InPlace) {
    if (in_place_error) return ruvo_cfg::fail(*in_place_error);
    return place_archive(job, content, job.source, plan);
  }

  // 12. Extract: the disk must hold the mod and the margin.
  if (needed > free) {
    return ruvo_cfg::fail(fmt::format(
        "not enough disk space: {} unpacks to {} (files: {}), and with {} kept free that needs {}, but only {} is free "
        "on the disk of {}. Nothing was unpacked - free some space and try again.",
        mod_name, gb(bytes), files, gb(needed - bytes), gb(needed), gb(free), path_text(content)));
  }

  // 13-15. Staging, every file, before anything is placed.
  const fs::path staging = staging_dir(content, job.id);
  {
    if (const std::error_code ec = make_staging(staging)) {
      return ruvo_cfg::fail(ruvo_cfg::os_error(ec.value()).context(fmt::format("creating {}", path_text(staging))));
    }
  }
  job.state(kind == ArchiveKind::Zip ? "unpacking" : moving ? "moving" : "copying",
            trf("files: {files} ({size})", {{"files", files}, {"size", gb(bytes)}}));
  if (auto staged = stage_all(job, *listing, plan, staging, content, moving); !staged) return staged;
  listing->zip.reset();
  if (job.cancel.load()) return ruvo_cfg::fail(Cancelled::error());

  // 16. Into the content folder; no cancelling from here on. No other
  // launcher changes the mods until this one is recorded.
  auto placing = pipeline_parts::placing_lock(job, content);
  if (!placing) return ruvo_cfg::fail(placing.error());
  if (auto linked = no_link_out(plan, content, mod_name); !linked) return linked;
  Moved moved;
  if (auto placed = move_all(job, plan, staging, content, mod_name, moved); !placed) {
    // The source stays as it is (the inbox item is neither archived nor
    // noted), but the Mods page can take out what did come in.
    record_placed(job, content, mod_name, moved.new_items);
    return placed;
  }

  // 17-18. The linked source files go; an inbox item is put away and noted.
  // A launcher killed from here on leaves the staging folder with a note of
  // what is left to do, and the next clean-up does it.
  if (job.from_inbox) {
    pipeline_parts::leave_finishing_note(staging, content, job.source, mod_name, moved.new_items);
  }
  reached("placed");
  for (const fs::path& file : job.take_linked()) {
    std::error_code ignored;
    fs::remove(file, ignored);
  }
  reached("unlinked");
  if (job.from_inbox && pipeline_parts::put_away(content, job.source)) {
    note_installed(content, path_text(last_component(job.source)), moved.new_items);
  }

  // 19-20. The record and the summary.
  record_placed(job, content, mod_name, moved.new_items);
  std::string summary;
  if (!moved.installed.empty() && !moved.kept_aside.empty()) {
    summary = trf("installed {items}; kept aside: {aside}", {{"items", comma_list(moved.installed)}, {"aside", comma_list(moved.kept_aside)}});
  } else if (moved.installed.empty()) {
    summary = trf("nothing installed; kept aside: {aside}", {{"aside", comma_list(moved.kept_aside)}});
  } else {
    summary = trf("installed {items} - it is in the lists now", {{"items", comma_list(moved.installed)}});
  }
  job.set(step::Summary{moved.installed, moved.kept_aside, summary});
  return {};
}

void set_step_hook_for_tests(std::function<void(std::string_view step)> hook) {
  const std::lock_guard hold(step_hook_lock);
  step_hook = std::move(hook);
}

}  // namespace ruvo_launcher_lib::install
