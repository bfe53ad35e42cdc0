/*
 * Unpacks a zip archive into a freshly emptied folder, member by member in directory order. Each
 * stored name is first reduced to a plain relative path, then checked against links already on the
 * disk, and only then made into a folder, a link or a file. Names and links that break the rules
 * are skipped silently, while read and write errors end the run and leave what was unpacked so
 * far. File modes come from the archive but are narrowed before use.
 */
#include "ruvo_platform/updater/unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "ruvo_cfg/write_all.hpp"
#include "utf8_check.hpp"

namespace ruvo_platform::updater::unpack {

namespace {

namespace fs = std::filesystem;
using ruvo_cfg::Error;
using ruvo_cfg::ErrorKind;
using ruvo_cfg::fail;
using ruvo_cfg::Result;
using ruvo_cfg::vfs::ZipArchive;
using ruvo_cfg::vfs::ZipRecord;

constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeLink = 0120000;
constexpr std::uint8_t kHostDos = 0;
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint8_t kHostNtfs = 11;
constexpr std::uint8_t kHostVfat = 14;
// A link's target is a path; nothing longer can be made into a link.
constexpr std::size_t kMaxLinkTarget = PATH_MAX;

Error os_error_at(int errnum, const fs::path& path) {
  return ruvo_cfg::os_error(errnum).context(path.string());
}

bool is_drive(std::string_view part) {
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// Empty parts are kept: "a//b" gives "a", "" and "b". Empty text gives one empty part, so callers
// may use `front()` without a check.
std::vector<std::string_view> split_parts(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Only plain names and "." below the link's own folder.
bool allowed_link_target(std::string_view target) {
  if (target.empty() || target.find('\0') != std::string_view::npos || target.front() == '/') return false;
  const auto parts = split_parts(target, "/");
  // Refuses both a bare drive ("C:") and a drive glued to a name ("C:lib").
  if (is_drive(parts.front()) || (parts.front().size() > 2 && is_drive(parts.front().substr(0, 2)))) return false;
  for (const std::string_view part : parts) {
    if (part == "..") return false;
  }
  return true;
}

// Whether the safe name, or a shorter leading part of it, is a link inside the destination.
bool passes_through_link(const fs::path& destination, std::string_view safe) {
  fs::path at = destination;
  for (const std::string_view part : split_parts(safe, "/")) {
    at /= part;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return false;  // nothing deeper exists either
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

// Compares whole path parts, not characters: "/a/bc" is not inside "/a/b". The root counts as
// inside itself. Both paths must be canonical, or a link or ".." would spoil the answer.
bool inside(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

Result<std::string> link_target(const ZipArchive& archive, const ZipRecord& member) {
  std::string target;
  auto read = archive.read_blocks(member, [&](std::string_view block) -> Result<void> {
    // Checked before the append, so a huge member marked as a link cannot fill the memory.
    if (target.size() + block.size() > kMaxLinkTarget) {
      return fail(fmt::format("{}: the link's target is longer than {} bytes", member.name, kMaxLinkTarget),
                  ErrorKind::InvalidData);
    }
    target.append(block);
    return {};
  });
  if (!read) return fail(read.error());
  if (!detail::valid_utf8(target)) {
    return fail(fmt::format("{}: the link's target is not UTF-8 text", member.name), ErrorKind::InvalidData);
  }
  return target;
}

// A program's files are the owner's to change: nobody else may write them, and
// no set-user, set-group or sticky bit comes from an archive.
mode_t permissions_of(std::uint32_t stored) {
  const mode_t bits = static_cast<mode_t>(stored & 0777);
  // One execute bit anywhere selects the wider mask: 0775 becomes 0755, 0666 becomes 0644, and
  // 0600 stays as it is. Bits are only taken away, never added.
  return bits & ((bits & 0111) != 0 ? 0755 : 0644);
}

Result<void> write_member(const ZipArchive& archive, const ZipRecord& member, const fs::path& out,
                          std::optional<std::uint32_t> mode) {
  int fd = -1;
  // Made at the first block (or after an empty member), so a member the reader
  // refuses at its start leaves nothing behind.
  const auto open_out = [&]() -> Result<void> {
    // `O_TRUNC` lets a later member of the same name replace an earlier file; `O_NOFOLLOW` makes
    // the open fail if the last part is a link.
    fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(os_error_at(errno, out));
    return {};
  };
  auto copied = archive.read_blocks(member, [&](std::string_view block) -> Result<void> {
    if (fd < 0) {
      if (auto opened = open_out(); !opened) return opened;
    }
    auto written = ruvo_cfg::write_all(fd, block);
    if (!written) return fail(written.error().context(out.string()));
    return {};
  });
  if (copied && fd < 0) copied = open_out();
  // `fchmod` ignores the umask, which the mode given to `open` does not. Without a stored mode the
  // file keeps what `open` gave it.
  if (copied && mode && ::fchmod(fd, permissions_of(*mode)) != 0) copied = fail(os_error_at(errno, out));
  // The file is closed on failure too, but a close error is reported only when nothing failed
  // earlier, so the first cause survives.
  if (fd >= 0 && ::close(fd) != 0 && copied) copied = fail(os_error_at(errno, out));
  return copied;
}

}  // namespace

// Turns a stored name into a relative path with "/" between its parts, taking both slashes as
// separators. "C:\app\..\lib//x" loses its drive, "app" is cancelled by "..", the empty part drops
// out, and "lib/x" remains. Names with nothing left, such as "/" or "a/..", give no result.
std::optional<std::string> safe_name(std::string_view stored) {
  // A control character (a line break, say) would split the lists of
  // installed names that the swap writes.
  if (std::any_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return std::nullopt;
  }
  const auto parts = split_parts(stored, "/\\");
  std::vector<std::string_view> kept;
  std::size_t i = 0;
  if (i < parts.size() && is_drive(parts[i])) ++i;
  // The root: a separator at the very start (after a drive).
  if (i < parts.size() && parts[i].empty() && i + 1 < parts.size()) ++i;
  for (; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part.empty() || part == ".") continue;
    if (is_drive(part)) return std::nullopt;
    if (part == "..") {
      // A ".." may cancel only a part kept before it; one more would climb out of the destination,
      // so "a/../../b" is refused.
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  if (kept.empty()) return std::nullopt;
  std::string out;
  for (const std::string_view part : kept) {
    if (!out.empty()) out.push_back('/');
    out.append(part);
  }
  return out;
}

std::optional<std::uint32_t> unix_mode(const ZipRecord& member) {
  // The upper byte of `made_by` names the system whose attribute layout the member uses. For Unix
  // the mode sits in the upper 16 bits: 0x81ED0000 gives 0100755, a regular file with mode 0755.
  const auto host = static_cast<std::uint8_t>(member.made_by >> 8);
  if (host == kHostUnix) {
    const std::uint32_t mode = member.external_attributes >> 16;
    // Some tools say Unix and store no mode at all: that is no mode, not 0.
    if (mode == 0) return std::nullopt;
    return mode;
  }
  if (host == kHostDos || host == kHostNtfs || host == kHostVfat) {
    const std::uint32_t dos = member.external_attributes & 0xFF;
    // DOS attributes hold no Unix mode, so one is made up from the directory bit (0x10) and the
    // read-only bit (0x01).
    if ((dos & 0x10) != 0) return 0040755;
    return (dos & 0x01) != 0 ? 0100444 : 0100644;
  }
  return std::nullopt;
}

Result<void> unpack(const fs::path& archive_path, const fs::path& destination) {
  std::error_code ec;
  // Everything already in the destination is deleted, so it must be a folder kept for this purpose
  // alone.
  fs::remove_all(destination, ec);
  if (fs::create_directories(destination, ec); ec) return fail(os_error_at(ec.value(), destination));
  // Resolved once here, because `inside` later compares it with resolved parents.
  const fs::path root = fs::canonical(destination, ec);
  if (ec) return fail(os_error_at(ec.value(), destination));

  auto archive = ZipArchive::open(archive_path);
  if (!archive) return fail(archive.error());
  auto members = (*archive)->directory();
  if (!members) return fail(members.error());

  for (const ZipRecord& member : *members) {
    // Asked before any skipping, so an unreadable member fails the whole archive even if its name
    // would be passed over.
    if (auto readable = (*archive)->readable(member); !readable) return readable;
    const std::optional<std::string> safe = safe_name(member.name);
    if (!safe) continue;
    const std::size_t last_slash = safe->rfind('/');
    const std::string_view last = std::string_view(*safe).substr(last_slash == std::string::npos ? 0 : last_slash + 1);
    if (safe->substr(0, safe->find('/')) == "__MACOSX" || last.starts_with("._")) continue;
    // A member whose path meets an earlier link is dropped; otherwise its data would land wherever
    // that link points.
    if (passes_through_link(destination, *safe)) continue;
    const fs::path out = destination / *safe;

    // The stored name is asked because `safe_name` has already dropped the trailing separator that
    // marks a folder.
    if (member.name.ends_with('/') || member.name.ends_with('\\')) {
      if (fs::create_directories(out, ec); ec) return fail(os_error_at(ec.value(), out));
      continue;
    }
    const fs::path parent = out.parent_path();
    if (fs::create_directories(parent, ec); ec) return fail(os_error_at(ec.value(), parent));
    const fs::path real_parent = fs::canonical(parent, ec);
    if (ec) return fail(os_error_at(ec.value(), parent));
    if (!inside(root, real_parent)) continue;

    const std::optional<std::uint32_t> mode = unix_mode(member);
    if (mode && (*mode & kTypeMask) == kTypeLink) {
      auto target = link_target(**archive, member);
      if (!target) return fail(target.error());
      if (!allowed_link_target(*target)) continue;
      // `symlink` never replaces anything: if an earlier member made a file or folder of this
      // name, the whole unpacking fails here.
      if (::symlink(target->c_str(), out.c_str()) != 0) return fail(os_error_at(errno, out));
      continue;
    }
    if (auto written = write_member(**archive, member, out, mode); !written) return written;
  }
  return {};
}

}  // namespace ruvo_platform::updater::unpack
