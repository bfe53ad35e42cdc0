// Unpacking a release archive of the launcher into a staging folder: nothing is
// ever written outside that folder, whatever names and links the archive
// holds; executable bits and the links inside the release are kept, and the
// files other systems' archivers add are dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/zip.hpp"

namespace ruvo_platform::updater::unpack {

// Empties (or makes) `destination`, then unpacks every member of the zip
// archive in its own order. Files keep at most 0755 when the stored mode lets
// anyone run them, else at most 0644. On failure the destination holds what was
// unpacked before it; the error is the zip reader's or the system's own.
ruvo_cfg::Result<void> unpack(const std::filesystem::path& archive, const std::filesystem::path& destination);

// The member name as a relative path below the destination: "/" and "\"
// separate, "." parts go, ".." removes the part before it, a root or drive at
// the start is dropped. None when it holds a control character (NUL and line
// breaks included), climbs above its start, has a root or drive after another
// part, or names nothing.
std::optional<std::string> safe_name(std::string_view stored);

// The member's Unix mode: the stored one when made on Unix, one derived from
// the DOS attributes when made on DOS or Windows; else none.
std::optional<std::uint32_t> unix_mode(const ruvo_cfg::vfs::ZipRecord& member);

}  // namespace ruvo_platform::updater::unpack
