// Zip archives used in place of unpacked content, and the mount table that
// makes an archive's content show as a folder at the path of its zip file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/vfs.hpp"

namespace ruvo_cfg::vfs {

// Members above this size (packed or unpacked) are refused.
inline constexpr std::uint64_t kMaxMemberSize = 2147483648ULL;

// One file member, as its central-directory record describes it.
struct ZipEntry {
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t header_offset = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
};

// One member as the central directory writes it, in directory order: what an
// installer needs to decide about a member before reading it.
struct ZipRecord {
  std::string name;                       // decoded like the index's names, backslashes made "/"
  std::optional<std::string> enclosed;    // `name` when it stays below the archive's top (see `enclosed_name`)
  ZipEntry entry;                         // sizes, offset, CRC, method, flags
  std::uint16_t made_by = 0;              // "version made by": the host system in the high byte
  std::uint32_t external_attributes = 0;  // made on Unix: the file mode in the high 16 bits

  [[nodiscard]] bool is_dir() const { return !name.empty() && name.back() == '/'; }
  [[nodiscard]] bool is_encrypted() const { return (entry.flags & 1U) != 0; }
  // Made on Unix with the mode of a symbolic link (its content is the target).
  [[nodiscard]] bool is_symlink() const;
};

// The name as a relative path, or none when it is absolute, holds a NUL byte,
// or has more ".." parts at some point than names before them.
std::optional<std::string> enclosed_name(std::string_view name);

// What tells one file on disk from another that took its place.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  bool operator==(const FileStamp&) const = default;
};

// Heterogeneous look-up, so that probing the index takes no allocation. Not
// noexcept on purpose: libstdc++ then keeps each node's hash instead of
// hashing every key again while it walks a bucket.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class V>
using KeyMap = std::unordered_map<std::string, V, KeyHash, std::equal_to<>>;

// An opened, indexed zip file; immutable once opened, so any number of threads
// may read members at once (the file is only read with positional reads).
class ZipArchive {
 public:
  static Result<std::shared_ptr<const ZipArchive>> open(const fs::path& path);

  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  // The member's unpacked bytes; the name in any letter case, "/" or "\" between names.
  [[nodiscard]] Result<std::string> read(std::string_view name) const;

  // Every member of the central directory in directory order, read again from
  // the file (the index keeps only the files below the content prefix).
  [[nodiscard]] Result<std::vector<ZipRecord>> directory() const;

  // Whether `read_blocks` can read the member at all (not encrypted, stored or
  // deflate), answered without reading the file: its refusal, else nothing.
  [[nodiscard]] Result<void> readable(const ZipRecord& member) const;

  // The member's unpacked bytes handed to `sink` in blocks of at most 1 MiB, in
  // order. Stored and deflate only, never more than the declared size, the CRC
  // checked after the last block; an error of `sink` stops the read and is answered.
  [[nodiscard]] Result<void> read_blocks(const ZipRecord& member,
                                         const std::function<Result<void>(std::string_view)>& sink) const;

  // The path as passed to `open`: mount point and name in messages.
  [[nodiscard]] const fs::path& path() const { return path_; }
  // The folder holding the game content, as the first member spells it ("MyPack/"), or "".
  [[nodiscard]] const std::string& prefix() const { return prefix_; }
  [[nodiscard]] const KeyMap<ZipEntry>& entries() const { return entries_; }
  [[nodiscard]] const KeyMap<std::vector<DirEntry>>& listing() const { return listing_; }
  // The file as it was when opened.
  [[nodiscard]] const FileStamp& stamp() const { return stamp_; }

  // Look-ups by entry or folder key (already normalised); null when absent.
  [[nodiscard]] const ZipEntry* entry(std::string_view key) const;
  [[nodiscard]] const std::vector<DirEntry>* folder(std::string_view key) const;

 private:
  ZipArchive() = default;
  Result<std::string> read_at(std::uint64_t offset, std::uint64_t len) const;
  Result<std::uint64_t> data_offset(const ZipEntry& e, std::string_view member) const;

  fs::path path_;
  std::string prefix_;
  KeyMap<ZipEntry> entries_;
  KeyMap<std::vector<DirEntry>> listing_;
  FileStamp stamp_;
  std::uint64_t file_size_ = 0;
  std::uint64_t cd_offset_ = 0;
  std::uint64_t cd_size_ = 0;
  std::uint64_t cd_count_ = 0;
  int fd_ = -1;
};

// A member name as an entry key: lower-cased, split at "/" and "\", empty and
// "." names dropped, ".." removing the name before it, joined with "/".
std::string normalize(std::string_view name);

// The content prefix of member names in directory order ("" when none fits).
std::string content_prefix(const std::vector<std::string>& names);

// Where a path lies inside a mounted archive.
struct Located {
  std::shared_ptr<const ZipArchive> archive;  // null while the mounted file cannot be opened
  std::shared_ptr<const Error> unavailable;   // why, when `archive` is null
  fs::path mount_point;
  std::string entry;  // "" for the mount point itself
};

// Mounts the zip file under its own path; a path already mounted answers its
// mount point without reading the archive again (unless the file was replaced).
Result<fs::path> mount_zip(const fs::path& path);
// The mounted archives in mount order (those whose file cannot be opened left out).
std::vector<std::shared_ptr<const ZipArchive>> mounts();
// The mounted archive that claims the path, and the entry key inside it.
std::optional<Located> locate(const fs::path& path);
// The mount point of the archive that claims the path.
std::optional<fs::path> archive_of(const fs::path& path);
// Empties the mount table. For tests only: nothing in the program unmounts.
void reset_mounts();

}  // namespace ruvo_cfg::vfs
