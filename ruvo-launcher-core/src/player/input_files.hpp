// Files of the input folder written and read without following links out of
// it. Internal to the launcher core.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::input_profiles::files {

// The bytes of a regular file (links followed); an error for anything else.
ruvo_cfg::Result<std::string> read_regular(const std::filesystem::path& path);

// Creates `path` afresh (an old entry there is unlinked, never followed),
// writes `bytes`, flushes them and, when given, sets the modification time.
ruvo_cfg::Result<void> write_fresh(const std::filesystem::path& path, std::string_view bytes,
                                   const std::optional<timespec>& mtime);

// The modification time of a regular file (links followed), none otherwise.
std::optional<timespec> regular_mtime(const std::filesystem::path& path);

// Whether a folder is at the path (links followed).
bool is_folder(const std::filesystem::path& path);

// A system error with the path in front.
ruvo_cfg::Error system_error(const std::filesystem::path& path, int err);

}  // namespace ruvo_launcher_lib::input_profiles::files
