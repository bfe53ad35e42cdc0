// Files the launcher owns, read so that "not there" and "there but unreadable"
// stay apart, and replaced whole: a new content reaches the file completely or
// not at all, and a failed attempt leaves no temporary file behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

// The whole file, none when nothing is at the path (a dangling link is there).
ruvo_cfg::Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path);

// At most `limit` bytes from the start of the file; a missing file is an error.
ruvo_cfg::Result<std::string> read_prefix(const std::filesystem::path& path, std::size_t limit);

// Creates `temporary` (failing when `exclusive` and it exists, else replacing a
// leftover; never through a link), writes `text`, flushes it to the disk and
// renames it over `target`. The temporary file is removed when a step fails.
ruvo_cfg::Result<void> write_through(const std::filesystem::path& temporary, const std::filesystem::path& target,
                                     std::string_view text, bool exclusive);

// `write_through` with an exclusive temporary file of its own beside `target`.
ruvo_cfg::Result<void> write_replacing(const std::filesystem::path& target, std::string_view text);

// Whether anything is at the path, a dangling link included.
bool entry_exists(const std::filesystem::path& path);

}  // namespace ruvo_launcher_lib
