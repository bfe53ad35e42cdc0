// One lock over every change to what is installed in a content folder, shared
// by all launcher processes on the computer (two windows, a window and the
// command-line mode): an install's placing, a removal, a switch, HOF sharing,
// the poll's uninstalling. It is a `flock` on the content folder's
// ".content-change.lock", so a launcher that is killed releases it at once.
// Taking it also settles a removal that a killed launcher left half-done
// (src/install/mod_removal.hpp): its owner is gone, since it would still
// hold the lock.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::install {

class ContentLock {
 public:
  // Waits at most `limit` for the lock (no wait with zero).
  ContentLock(const std::filesystem::path& content, std::chrono::milliseconds limit);
  ~ContentLock();
  ContentLock(const ContentLock&) = delete;
  ContentLock& operator=(const ContentLock&) = delete;

  [[nodiscard]] bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// How long a command waits for another launcher's change before it answers
// `content_busy`, and how long an install's placing waits (its message says
// why); tests may shorten both.
std::chrono::milliseconds command_wait();
std::chrono::milliseconds placing_wait();
void set_change_waits_for_tests(std::optional<std::chrono::milliseconds> wait);

// "another Kelvara launcher is changing the mods of this content folder: try
// again when it has finished"
ruvo_cfg::Error content_busy();

}  // namespace ruvo_launcher_lib::install
