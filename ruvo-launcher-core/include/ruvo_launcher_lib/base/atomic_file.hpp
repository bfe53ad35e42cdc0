// Files the launcher owns, read so that "not there" and "there but unreadable"
// stay apart, and replaced whole: a new content reaches the file completely or
// not at all, and a failed attempt leaves no temporary file behind. A state
// file may be a link (a player keeping settings.cfg elsewhere): it is read and
// replaced where the link points, and the link stays.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

// The whole file, none when nothing is at the path. A dangling link reads as
// no file too: the next save creates the file where it points.
ruvo_cfg::Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path);

// At most `limit` bytes from the start of the file; a missing file is an error.
ruvo_cfg::Result<std::string> read_prefix(const std::filesystem::path& path, std::size_t limit);

// Creates `temporary` (failing when `exclusive` and it exists, else replacing a
// leftover; never through a link), writes `text`, flushes it to the disk and
// renames it over `target`, whose permission bits the new file keeps. The
// temporary file is removed when a step fails.
ruvo_cfg::Result<void> write_through(const std::filesystem::path& temporary, const std::filesystem::path& target,
                                     std::string_view text, bool exclusive);

// `write_through` with an exclusive temporary file of its own (a name no other
// writer, thread or process, uses) beside the file that `target` names: links
// at `target` are followed, so the file they point to is replaced and the
// links stay.
ruvo_cfg::Result<void> write_replacing(const std::filesystem::path& target, std::string_view text);

// The file a save of `target` replaces: its links followed one by one (a
// relative one from the link's own folder), at most 40 of them.
ruvo_cfg::Result<std::filesystem::path> save_target(const std::filesystem::path& target);

// Removes the launcher's own temporary files in `folder` (not below it) that
// no running writer can still own: those whose writing process has ended and
// any older than an hour. With `of_file`, only the temporaries of the file of
// that name (for a folder the launcher shares with others, such as the home
// folder). Answers the names removed.
std::vector<std::string> remove_stale_temporaries(const std::filesystem::path& folder,
                                                  std::string_view of_file = {});

// Whether anything is at the path, a dangling link included.
bool entry_exists(const std::filesystem::path& path);

}  // namespace ruvo_launcher_lib
