// The shared state of one install job: its record behind a lock, two live
// counters the unpacking loops advance without the lock, and the cancel flag.
// The worker changes the record only through `state` and the fixed steps of
// `set`; pollers read it only through `snapshot`.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/install/records.hpp"

namespace ruvo_launcher_lib::install {

namespace step {
// The final states, set by the job's worker.
struct Done {};
struct Cancelled {};
struct Failed {
  ruvo_cfg::Error error;
};
// A line for the report, or for the warnings.
struct Report {
  std::string line;
};
struct Warning {
  std::string line;
};
// The install's summary: what was put in place and what was set aside.
struct Summary {
  std::vector<std::string> installed;
  std::vector<std::string> kept_aside;
  std::string line;
};
// The figures of an unpacking, or of the staging after it, measured before
// anything is written; the live counters start again from zero with them.
struct UnpackTotals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t free = 0;
  std::uint64_t needed = 0;
};
// A RAR member whose name cannot be installed.
struct RefusedRarEntry {
  std::string path;
};
// The number of entries of a zip archive, folders included.
struct ZipEntries {
  std::uint64_t count = 0;
};
// The mode the install goes on in, once decided.
struct Mode {
  InstallMode mode;
};
// Report lines and warnings added together (the plan's notes and warnings).
struct Lines {
  std::vector<std::string> report;
  std::vector<std::string> warnings;
};
// An archive placed as it is: one file of this many bytes.
struct Counts {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};
// The free space measured and what the copy needs.
struct Space {
  std::uint64_t free = 0;
  std::uint64_t needed = 0;
};
}  // namespace step

using Step = std::variant<step::Done, step::Cancelled, step::Failed, step::Report, step::Warning, step::Summary,
                          step::UnpackTotals, step::RefusedRarEntry, step::ZipEntries, step::Mode, step::Lines,
                          step::Counts, step::Space>;

class Job {
 public:
  // A queued job: "waiting for the install before it", started now. Its name
  // is the source's last component (a trailing "/" or "." makes no
  // difference), or the whole path when that is ".." or there is none.
  Job(std::filesystem::path source, std::uint64_t id, InstallMode mode, bool from_inbox);
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  const std::filesystem::path source;
  const std::uint64_t id;
  const bool from_inbox;
  const InstallMode mode;

  // The live values; the record's own counters are not kept current.
  std::atomic<std::uint64_t> bytes_done{0};
  std::atomic<std::uint64_t> files_done{0};
  // Set once when the player cancels; never cleared.
  std::atomic<bool> cancel{false};

  // The source files hard-linked into staging rather than copied; they are
  // deleted only after the whole mod has been moved into place.
  void add_linked(std::filesystem::path file);
  [[nodiscard]] std::vector<std::filesystem::path> take_linked();

  // A copy of the record with the counters' current values.
  [[nodiscard]] Progress snapshot() const;
  // True while the record has no finishing time.
  [[nodiscard]] bool is_active() const;
  // Sets the state word and the message together.
  void state(std::string_view word, std::string message);
  // Applies one fixed change to the record. Once a final state is set the
  // record no longer changes.
  void set(const Step& change);

 private:
  mutable std::mutex lock_;
  Progress progress_;
  std::mutex linked_lock_;
  std::vector<std::filesystem::path> linked_;
};

}  // namespace ruvo_launcher_lib::install
