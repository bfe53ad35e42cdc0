// The layered file access: every reader of game content goes through these
// functions. A path at or below a mounted zip archive is answered by that
// archive alone; every other path by the real file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_cfg::vfs {

namespace fs = std::filesystem;

// Real files above this size are refused.
inline constexpr std::uint64_t kMaxFileSize = 2147483648ULL;

struct DirEntry {
  std::string name;  // raw file-name bytes, or the name as recorded in the archive
  bool is_dir = false;
};

Result<std::string> read(const fs::path& path);
Result<std::string> read_text(const fs::path& path);  // read, then decode_text
bool exists(const fs::path& path);
bool is_file(const fs::path& path);
bool is_dir(const fs::path& path);
std::optional<std::uint64_t> file_size(const fs::path& path);
std::optional<std::vector<DirEntry>> list_dir(const fs::path& path);
std::vector<fs::path> read_dir_paths(const fs::path& path);

}  // namespace ruvo_cfg::vfs
