// Keeps the engine's download caches within a byte budget: the files modified
// longest ago go first, never one that may still be downloading, one a
// multiplayer server pins, or one that changed since it was measured.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace ruvo_cfg::cache_budget {

namespace fs = std::filesystem;

enum class Kind : std::uint8_t {
  LocalCache,  // rebuildable engine data, nested folders allowed
  Store,       // the multiplayer download store: blob/part/piece files at its top
};

// A modification time; the epoch when it cannot be read.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  auto operator<=>(const FileTime&) const = default;
};

struct Candidate {
  fs::path path;
  FileTime modified;
  std::uint64_t size = 0;
  bool removable = true;  // false for a temporary file younger than 600 s
};

struct CacheUsage {
  std::uint64_t bytes = 0;
  std::uint64_t reclaimed = 0;
  bool server_store = false;
  std::vector<Candidate> candidates;  // filled by scan only
};

// Measures the folder; a missing folder measures as empty. Never fails.
CacheUsage scan(const fs::path& folder, Kind kind);
// Removes the oldest removable files until the total is within the budget.
CacheUsage trim(const fs::path& folder, Kind kind, std::uint64_t budget);
// The removing half of trim, over a scan taken earlier (consumes its
// candidates); a file that changed since that scan is left alone.
CacheUsage trim_scanned(CacheUsage scanned, Kind kind, std::uint64_t budget);
// Whether the file may still be in the middle of a write, by its extension.
bool temporary(const fs::path& path, Kind kind);

}  // namespace ruvo_cfg::cache_budget
