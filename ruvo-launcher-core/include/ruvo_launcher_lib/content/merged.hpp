// Views across the content roots for the listings: one game folder merged
// over every root, tree signatures, the natural sort key, and the log line of
// a listing that found nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo_launcher_lib {

namespace fs = std::filesystem;

// One subfolder of a game folder: the spelling met first, and its real path in
// every root that has it, in search order.
struct MergedFolder {
  std::string name;
  std::vector<fs::path> paths;
};

// The subfolders of the game folder across `bases()` (or the roots given), by
// ASCII-lower-cased name; names beginning with "." are left out. Each root's
// game folder is taken in every spelling it has there ("maps", "MAPS").
std::vector<MergedFolder> merged_folders(std::string_view folder);
std::vector<MergedFolder> merged_folders(std::span<const fs::path> roots, std::string_view folder);

// The entries of the game folder (in any spelling) across `bases()` (or the
// roots given); of equal names (ASCII case ignored) the earliest root's,
// sorted by path.
std::vector<fs::path> merged_entries(std::string_view folder);
std::vector<fs::path> merged_entries(std::span<const fs::path> roots, std::string_view folder);

struct TreeSignature {
  std::uint64_t size = 0;
  std::uint64_t newest_ns = 0;
  std::uint64_t files = 0;
  bool operator==(const TreeSignature&) const = default;
};

// Total size, newest modification time and file count below a path (links
// not followed); zeros for a missing path.
TreeSignature tree_signature(const fs::path& path);

// Orders names by their leading number, then by the ASCII-lower-cased name.
using NaturalKey = std::pair<std::uint64_t, std::string>;
NaturalKey natural_key(std::string_view text);

// Logs that a listing of `folder` found nothing of `kind`, naming every place searched.
void log_empty(std::string_view folder, std::string_view kind);

}  // namespace ruvo_launcher_lib
