/*
 * Holds the state of one install job, written by the code doing the install and read by whoever
 * shows its progress. Changes come in as steps through `set` or as a word and message through
 * `state`, and `snapshot` hands out a copy. One lock guards the progress record, a second the list
 * of linked files, and the done counters are read and written without needing either. Once a step
 * has set the finish time, later changes to the record are ignored.
 */
#include "ruvo_launcher_lib/install/job.hpp"

#include <utility>

#include "base/path_text.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/process.hpp"

namespace ruvo_launcher_lib::install {

namespace {

// Joins several lambdas into one visitor by inheriting their call operators, so std::visit picks
// the one for the step's type. A step type without a lambda does not compile.
template <class... F>
struct Visit : F... {
  using F::operator()...;
};
template <class... F>
Visit(F...) -> Visit<F...>;

// The last component as a path would be walked: "a/b/" and "a/b/." end in
// "b"; a root or a path ending in ".." has none.
std::string job_name(const std::filesystem::path& source) {
  // A view into `source`, so trimming copies nothing and leaves the path itself as it is.
  std::string_view s = source.native();
  while (true) {
    while (s.ends_with('/')) s.remove_suffix(1);
    // Takes off the dot and goes round again for the slash before it: "a/b/." becomes "a/b/", then
    // "a/b". A lone "." ends up empty.
    if (s == "." || s.ends_with("/.")) {
      s.remove_suffix(1);
      continue;
    }
    break;
  }
  const std::size_t slash = s.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? s : s.substr(slash + 1);
  // Without a usable last component, as for "/" or "a/..", the whole path serves as the name.
  if (last.empty() || last == "..") return detail::path_text(source);
  return detail::lossy_utf8(last);
}

}  // namespace

// Fills the record without the lock, as no other thread can know the job yet. The fields are read
// from the members, not from the parameters, because the source path has been moved from.
Job::Job(std::filesystem::path source_path, std::uint64_t job_id, InstallMode job_mode, bool inbox)
    : source(std::move(source_path)), id(job_id), from_inbox(inbox), mode(job_mode) {
  progress_.id = id;
  progress_.source = detail::path_text(source);
  progress_.name = job_name(source);
  progress_.state = "queued";
  progress_.mode = mode;
  progress_.message = tr("waiting for the install before it");
  progress_.from_inbox = from_inbox;
  progress_.started = now_secs();
}

void Job::add_linked(std::filesystem::path file) {
  std::lock_guard hold(linked_lock_);
  linked_.push_back(std::move(file));
}

// Hands over the list and leaves an empty one under the same lock, so a file added meanwhile is
// either in this answer or in the next, not lost or given twice.
std::vector<std::filesystem::path> Job::take_linked() {
  std::lock_guard hold(linked_lock_);
  return std::exchange(linked_, {});
}

// The counters are read after the record is copied and replace its own done fields, which `set`
// does not keep up to date.
Progress Job::snapshot() const {
  Progress copy;
  {
    std::lock_guard hold(lock_);
    copy = progress_;
  }
  copy.files_done = files_done.load();
  copy.bytes_done = bytes_done.load();
  return copy;
}

// A job is active, queued time included, until Done, Cancelled or Failed has set the finish time.
bool Job::is_active() const {
  std::lock_guard hold(lock_);
  return !progress_.finished.has_value();
}

void Job::state(std::string_view word, std::string message) {
  std::lock_guard hold(lock_);
  // A late word from work still winding down must not overwrite how the job ended.
  if (progress_.finished) return;
  progress_.state = std::string(word);
  progress_.message = std::move(message);
}

void Job::set(const Step& change) {
  // Texts are made before the lock is taken: nothing slow under it.
  std::string text;
  // Only these three steps need a text made here; the others carry their lines with them or need
  // none.
  if (std::holds_alternative<step::Cancelled>(change)) {
    text = tr("cancelled - nothing was installed, the unpacked files were removed");
  } else if (const auto* failed = std::get_if<step::Failed>(&change)) {
    text = ruvo_cfg::err(failed->error);
  } else if (const auto* refused = std::get_if<step::RefusedRarEntry>(&change)) {
    text = trf("unsafe RAR path refused: {path}", {{"path", refused->path}});
  }
  const std::uint64_t now = now_secs();
  std::lock_guard hold(lock_);
  Progress& p = progress_;
  // The first ending wins: a Cancelled that arrives after Done changes nothing.
  if (p.finished) return;
  std::visit(Visit{
                 [&](const step::Done&) {
                   // The message is left alone, so the line from an earlier Summary stays visible.
                   p.state = "done";
                   p.finished = now;
                 },
                 [&](const step::Cancelled&) {
                   p.state = "cancelled";
                   p.message = text;
                   p.finished = now;
                 },
                 [&](const step::Failed&) {
                   p.state = "failed";
                   p.message = text;
                   // The reason also goes into the report, so it stands after the lines gathered
                   // so far.
                   p.report.push_back("failed: " + text);
                   p.finished = now;
                 },
                 [&](const step::Report& r) { p.report.push_back(r.line); },
                 [&](const step::Warning& w) { p.warnings.push_back(w.line); },
                 [&](const step::Summary& s) {
                   // The two lists are replaced, not added to, so a second Summary would hide the
                   // first one's items, while its line in the report remains.
                   p.installed = s.installed;
                   p.kept_aside = s.kept_aside;
                   p.message = s.line;
                   p.report.push_back(s.line);
                 },
                 [&](const step::UnpackTotals& t) {
                   // A new phase counts from zero (an unpacked archive is staged
                   // after its unpacking): a snapshot taken meanwhile pairs the
                   // old totals with fewer done, never more than its totals.
                   files_done.store(0);
                   bytes_done.store(0);
                   p.files_total = t.files;
                   p.bytes_total = t.bytes;
                   p.free_bytes = t.free;
                   p.needed_bytes = t.needed;
                 },
                 [&](const step::RefusedRarEntry&) { p.warnings.push_back(text); },
                 [&](const step::ZipEntries& z) { p.files_total = z.count; },
                 [&](const step::Mode& m) { p.mode = m.mode; },
                 [&](const step::Lines& l) {
                   p.report.insert(p.report.end(), l.report.begin(), l.report.end());
                   p.warnings.insert(p.warnings.end(), l.warnings.begin(), l.warnings.end());
                 },
                 [&](const step::Counts& c) {
                   // Sets totals without resetting the done counters, unlike UnpackTotals.
                   p.files_total = c.files;
                   p.bytes_total = c.bytes;
                 },
                 [&](const step::Space& sp) {
                   p.free_bytes = sp.free;
                   p.needed_bytes = sp.needed;
                 },
             },
             change);
}

}  // namespace ruvo_launcher_lib::install
