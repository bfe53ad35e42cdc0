#include "ruvo_launcher_lib/base/process.hpp"

#include <signal.h>

#include <cerrno>
#include <chrono>

namespace ruvo_launcher_lib::install {

bool pid_alive(std::int32_t pid) {
  // kill() with 0 or a negative id probes a whole process group, which would
  // make any such id look alive.
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::uint64_t now_secs() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

}  // namespace ruvo_launcher_lib::install
