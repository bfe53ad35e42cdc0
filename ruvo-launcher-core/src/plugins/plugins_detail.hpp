// What the plugin sources share. Internal to the launcher core.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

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

// Orders every read-change-write of the off list and of a settings file in
// this process, so two switches at once cannot lose one another's change.
std::mutex& write_lock();

}  // namespace ruvo_launcher_lib::plugins::detail
