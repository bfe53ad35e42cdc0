// Putting a mod's files into the content folder: existing spellings win,
// folders merge, and a content file is replaced only by a complete new one.
// The install record of an inbox item lists what it put where.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::install {

// The relative path below `base`, each part spelled as an existing entry of
// that name spells it (ASCII letter case ignored); parts that match nothing
// are taken as written.
std::filesystem::path case_path(const std::filesystem::path& base, std::string_view rel);

// Moves `source` into `destination`, merging folders, and answers how many
// existing files were replaced. Links are never followed: a link at a place
// in the destination is replaced like a file, and a link in the source is not
// placed. Stops at the first error; what was moved before stays moved.
ruvo_cfg::Result<std::uint64_t> move_into(const std::filesystem::path& source,
                                          const std::filesystem::path& destination);

// Updates the install record of the inbox item `item`
// (content/Mods/.installed-records/<item>.txt): the earlier record's paths that
// still exist, then the new ones not yet listed. An empty list removes the
// record. Never fails; a record that cannot be written is missing.
void note_installed(const std::filesystem::path& content, std::string_view item,
                    const std::vector<std::string>& paths);

}  // namespace ruvo_launcher_lib::install
