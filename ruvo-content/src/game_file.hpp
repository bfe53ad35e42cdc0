// What the writers of game files share: the check that keeps a value from
// becoming lines of its own, and writing the bytes exactly where the caller
// points. Internal to ruvo_content.
#pragma once

#include <filesystem>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_content::detail {

// A byte below 0x20 or 0x7F: a line break or other control character.
bool has_control_character(std::string_view text);

// The error of a value that holds such a character.
ruvo_cfg::Error control_character_error();

// Creates the folder with every missing parent; the error names the folder.
ruvo_cfg::Result<void> create_folders(const std::filesystem::path& folder);

// Replaces the file's content with `bytes`, creating the file but no folder.
// Something other than a regular file at the path (a folder, a named pipe) is
// an error and is never opened for writing.
ruvo_cfg::Result<void> write_game_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ruvo_content::detail
