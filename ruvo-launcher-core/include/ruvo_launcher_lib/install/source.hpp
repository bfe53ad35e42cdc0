// What a mod's source holds: a folder listed recursively, a zip archive's table
// of contents, or a 7z or RAR archive unpacked into a staging folder. Every name
// is cleaned by `safe_rel` (or refused) before it is listed or written, and
// every loop watches the job's cancel flag.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_lib/install/job.hpp"

namespace ruvo_launcher_lib::install {

// One file of a source.
struct Entry {
  std::string name;        // relative path inside the source, as `safe_rel` cleaned it
  std::uint64_t size = 0;  // bytes (a zip member's unpacked size)
  std::uint64_t index = 0;  // folder: its place in the path list; zip: the member's index
};

// The error of an install stopped by its job's cancel flag: text "cancelled",
// no cause, told from every other error by its kind.
struct Cancelled {
  static ruvo_cfg::Error error();
  static bool is(const ruvo_cfg::Error& e);
};

enum class ArchiveKind : std::uint8_t { Zip, SevenZ, Rar };

namespace source {

// How the files of a listing are read: the full paths of a folder listing (one
// per entry, in entry order), or the open zip archive.
struct Source {
  std::variant<std::vector<std::filesystem::path>, std::shared_ptr<const ruvo_cfg::vfs::ZipArchive>> from;
};

struct FolderListing {
  std::vector<Entry> entries;               // sorted by name bytes
  std::vector<std::filesystem::path> paths;  // same order; entries[i].index == i
  std::uint64_t refused = 0;                // files whose names `safe_rel` refused
  std::vector<std::string> special;         // devices, pipes and sockets left out, by clean name
};

struct ZipListing {
  std::vector<Entry> entries;         // in archive order
  std::vector<std::string> problems;  // texts for the player; empty when the archive is fine
};

// Zip, 7z or RAR by the extension of an existing regular file; none otherwise.
std::optional<ArchiveKind> archive_kind(const std::filesystem::path& path);

// Every regular file below `root`, links skipped (never followed), clutter
// left out; devices, pipes and sockets are left out and named in `special`.
ruvo_cfg::Result<FolderListing> list_folder(const std::filesystem::path& root, Job& job);

// The archive's files in archive order, with the problems that keep it from
// being installed (encrypted members, methods the reader cannot unpack, names
// pointing outside). Link members are left out.
ruvo_cfg::Result<ZipListing> list_zip(const ruvo_cfg::vfs::ZipArchive& zip, Job& job);

// Unpacks a 7z or RAR archive into `target`, after checking that the disk of
// `content` holds it with 1 GiB to spare. Each file is created by this code
// below `target`, never through a link; link members are skipped.
ruvo_cfg::Result<void> unpack_archive(Job& job, const std::filesystem::path& content,
                                      const std::filesystem::path& archive, const std::filesystem::path& target,
                                      ArchiveKind kind);

// The path of an entry inside `target`, or none when its name is refused.
std::optional<std::filesystem::path> staged_target(const std::filesystem::path& target, std::string_view name);

}  // namespace source

}  // namespace ruvo_launcher_lib::install
