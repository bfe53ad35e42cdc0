// Putting a release in place of the running launcher: where the program lives,
// the download of the archive (resumed after breaks, hashed while it is
// written), and the swap of the new top-level items, every replaced item moved
// aside so that a failure half-way is undone. The task reports only through
// the shared status; only one task runs at a time on this computer.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_platform/recovery.hpp"
#include "ruvo_platform/updater.hpp"

namespace ruvo_platform::updater {

// Where the running program lives.
struct Place {
  std::filesystem::path install_dir;  // new top-level items go here
  std::filesystem::path exe;          // the program's own path, through `program_path`
  std::optional<std::filesystem::path> bundle;  // the nearest "*.app" around the program
};

// The updater's state, shared between its commands and the install task.
// It remembers when the status last became Installing, so that the window's
// refusal to close has an end even when an install hangs.
class SharedStatus {
 public:
  void set(Status status) {
    std::lock_guard hold(lock_);
    put(std::move(status));
  }
  [[nodiscard]] Status get() const {
    std::lock_guard hold(lock_);
    return status_;
  }
  // Sets the status only when `still` holds for the present one, in one step.
  template <class Test>
  bool set_if(Test&& still, Status status) {
    std::lock_guard hold(lock_);
    if (!still(status_)) return false;
    put(std::move(status));
    return true;
  }
  // When the status became Installing; kept through Restarting.
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> installing_since() const {
    std::lock_guard hold(lock_);
    return installing_since_;
  }

 private:
  void put(Status status) {
    // Restarting keeps the moment: the install's end is not the window's yet.
    if (!status.is<Status::Installing>() && !status.is<Status::Restarting>()) {
      installing_since_.reset();
    } else if (!status_.is<Status::Installing>()) {
      installing_since_ = std::chrono::steady_clock::now();
    }
    status_ = std::move(status);
  }

  mutable std::mutex lock_;
  Status status_;
  std::optional<std::chrono::steady_clock::time_point> installing_since_;
};

// What the task takes from outside; tests replace the clock, the waits, the
// program's path and pause the swap between its steps.
struct Hooks {
  // Waits between tries (3 s, 10 s) and after a break-off (2 s).
  std::function<void(std::chrono::seconds)> wait;
  // The time a partial file's age is measured against.
  std::function<std::filesystem::file_time_type()> now;
  // The clock the download's time limit runs on.
  std::function<std::chrono::steady_clock::time_point()> clock;
  // Called after each change of the status, with the new value.
  std::function<void(const Status&)> reported;
  // Called before each step of the swap with the path about to change.
  std::function<void(const std::filesystem::path&)> pause;
  // Then asked whether that step fails as if the file system had answered
  // with this error number (0: the step runs).
  std::function<int(const std::filesystem::path&)> fail_step;
  // The program to replace; none: the running one.
  std::optional<std::filesystem::path> program;
  std::chrono::milliseconds self_test_limit{std::chrono::seconds(30)};
  // The release description was read from a local file, so its archive may be one too.
  bool local_description = false;
};

// The task's body: downloads (unless already there), verifies, unpacks, tests
// and swaps; the outcome only goes into `status`.
void install_release(const Release& release, SharedStatus& status, const Hooks& hooks = {});

ruvo_cfg::Result<Place> install_place();
// The same checks for a given program path (`install_place` passes the running one).
ruvo_cfg::Result<Place> install_place_for(const std::filesystem::path& program);

// The program's proper file name for a path that may carry an update's marks
// (" (deleted)", ".old-update", ".{n}.old-update").
std::filesystem::path program_path(const std::filesystem::path& path);

// True for a program inside a target/debug or target/release folder, or inside
// a CMake build tree (CMakeCache.txt in its folder or above).
bool is_dev_build(const std::filesystem::path& program);

// The data folder's "updates", created on every call (failures ignored).
std::filesystem::path download_dir();

// Whether the release's archive is already downloaded, complete and verified.
bool downloaded(const Release& release);

// Fetches the release's archive into the download folder.
ruvo_cfg::Result<void> download(const Release& release, SharedStatus& status, const Hooks& hooks = {});

// Failures of an install: the self-test's are told apart from the others.
struct InstallError {
  std::string text;
  bool self_test_failed = false;
};

tl::expected<void, InstallError> install_archive(const std::filesystem::path& archive, const Place& place);
tl::expected<void, InstallError> install_archive_with(const std::filesystem::path& archive, const Place& place,
                                                      const Hooks& hooks, std::string_view running_version);

// The swap alone: the staging folder's top-level `names` (sorted) take their
// targets' places, stale items of the last update go aside, and a failure
// puts everything back; the error is the text for the player.
tl::expected<void, std::string> swap_staged(const Place& place, const std::vector<std::string>& names,
                                            const Hooks& hooks, std::string_view running_version);

// An exchange of the program folder that a killed launcher left half done
// (its record ".kelvara-exchange" is still there) is finished when every new
// item already stands in its place, and undone otherwise, so that the folder
// holds one whole version again. The line written to the log; none when there
// was no exchange to settle.
std::optional<std::string> recover_exchange_in(const std::filesystem::path& install_dir);
// The same for the running program's folder at start-up, unless an install of
// another launcher holds the install lock.
void recover_exchange();

std::filesystem::path old_of(const std::filesystem::path& path);
std::filesystem::path aside_of(const std::filesystem::path& path);
std::filesystem::path target_of(std::string_view name, const Place& place);
void remove_any(const std::filesystem::path& path);

// The path's text, or "..." and its last 46 characters when longer than 48.
std::string short_path(const std::filesystem::path& path);

}  // namespace ruvo_platform::updater
