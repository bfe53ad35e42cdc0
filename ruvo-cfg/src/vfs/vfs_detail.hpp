// Shared by the layered file access, the zip reader and its index, and the mounts.
#pragma once

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/zip.hpp"

namespace ruvo_cfg::vfs::detail {

// Unicode lower-case mapping of UTF-8 text (ASCII without leaving the fast path).
std::string lower(std::string_view utf8);

// A path as it appears in messages: its bytes with undecodable ones replaced.
std::string shown(const std::filesystem::path& path);

// The identity of the file this metadata describes.
FileStamp stamp_of(const struct stat& st);

// An archive's members in directory order: their names with "\" made "/"
// (mostly views of the central directory's own bytes; names that had to be
// decoded or changed live in `decoded`), and their records.
struct Members {
  std::vector<std::string_view> names;
  std::deque<std::string> decoded;
  std::vector<ZipEntry> records;
  // "version made by" and the external attributes, one pair per member.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> attributes;
};

// Walks a central directory of (at most) `count` members.
Members walk_central(std::string_view cd, std::uint64_t count);

// The content prefix of the member names, as the first member spells it.
std::string prefix_of(const std::vector<std::string_view>& names);

// The entry keys and folder children of the members below the prefix.
void build_index(const Members& members, const std::string& prefix, KeyMap<ZipEntry>& entries,
                 KeyMap<std::vector<DirEntry>>& listing);

}  // namespace ruvo_cfg::vfs::detail
