// What a 7z or RAR archive would unpack to, read from its headers without
// writing anything: for the inspection before an install.
#pragma once

#include <cstdint>
#include <filesystem>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/install/source.hpp"

namespace ruvo_launcher_lib::install::source {

struct ArchiveTotals {
  std::uint64_t files = 0;  // members that carry data (RAR: every plain file)
  std::uint64_t bytes = 0;  // their unpacked sizes added, stopping at 2^64 - 1
};

// Fails as the unpacking would ("{path} is not a readable 7z archive", ...),
// and for a RAR member continued in another volume.
ruvo_cfg::Result<ArchiveTotals> archive_totals(const std::filesystem::path& archive, ArchiveKind kind);

}  // namespace ruvo_launcher_lib::install::source
