// What the plugin sources share. Internal to the launcher core.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::plugins::detail {

// Files read for the plugins page are small; anything larger is not one of
// them, and reading it whole on every status must not exhaust the memory.
inline constexpr std::size_t kMaxFileBytes = 64U << 20;

// The whole file; none when nothing is there (a dangling link included).
// Fails for anything that is not a regular file, a file over `limit` bytes
// and every read error. Never waits on a pipe.
ruvo_cfg::Result<std::optional<std::string>> read_small_file(const std::filesystem::path& path,
                                                             std::size_t limit = kMaxFileBytes);

// The in-process half of the lock that orders every read-change-write of the
// off list and of a settings file, so two switches at once cannot lose one
// another's change; the other half is a `ProcessLock` on kLockFile in the data
// folder, for the launcher's other processes.
std::mutex& write_lock();
inline constexpr std::string_view kLockFile = ".plugins.lock";

}  // namespace ruvo_launcher_lib::plugins::detail
