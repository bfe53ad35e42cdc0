// The zip reader as an installer uses it: every member of the central
// directory in order, and members read in blocks, so that no member, however
// large it claims to be, is ever held whole in memory.
#include <fmt/format.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "ruvo_cfg/zip.hpp"
#include "text/utf.hpp"
#include "vfs/vfs_detail.hpp"

namespace ruvo_cfg::vfs {

namespace {

// Lists an archive's members as plain records and passes the unpacked bytes of one to a callback,
// block by block. directory() walks the central directory again from the position kept by open, so
// duplicates and members outside the content prefix appear too, unlike in the index. read_blocks
// takes such a record and checks it with readable before any data is read. Size and checksum are
// settled only after the last block, so what the callback received counts only once read_blocks
// succeeds.
constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint32_t kModeTypeMask = 0170000;
constexpr std::uint32_t kModeLink = 0120000;

// Reads exactly `out.size()` bytes at `offset`.
Result<void> read_exact(int fd, std::uint64_t offset, std::string& out) {
  // The size of out is the request, so an empty string succeeds without reading. Short reads
  // continue where they stopped, and an interrupted call is repeated.
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) return fail("unexpected end of file", ErrorKind::InvalidData);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

// Only a Unix host stores a file mode in the upper 16 bits. With made_by 0x0314 and attributes
// 0xA1FF0000, the mode is 0120777 and its type bits 0120000 say link.
bool ZipRecord::is_symlink() const {
  return (made_by >> 8) == kHostUnix && ((external_attributes >> 16) & kModeTypeMask) == kModeLink;
}

// Tracks the depth below the starting folder and refuses a name that would climb above it:
// "a/../b" goes 1, 0, 1 and passes, "a/../../b" fails at the second "..". The name is returned as
// written, with its dots still in it.
std::optional<std::string> enclosed_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos || name.starts_with('/')) return std::nullopt;
  std::size_t depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (depth == 0) return std::nullopt;
      --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return std::string(name);
}

Result<std::vector<ZipRecord>> ZipArchive::directory() const {
  auto cd = read_at(cd_offset_, cd_size_);
  if (!cd) return fail(cd.error());
  const detail::Members dir = detail::walk_central(*cd, cd_count_);
  std::vector<ZipRecord> out;
  out.reserve(dir.names.size());
  for (std::size_t i = 0; i < dir.names.size(); ++i) {
    ZipRecord r;
    // Copied, because the view points into cd or dir, and both end with this call.
    r.name = std::string(dir.names[i]);
    r.enclosed = enclosed_name(r.name);
    r.entry = dir.records[i];
    r.made_by = dir.attributes[i].first;
    r.external_attributes = dir.attributes[i].second;
    out.push_back(std::move(r));
  }
  return out;
}

Result<void> ZipArchive::readable(const ZipRecord& member) const {
  const auto shown_name = [&] { return utf::decode_utf8_lossy(member.name); };
  if (member.is_encrypted()) {
    return fail(fmt::format("{}: {} is encrypted", detail::shown(path_), shown_name()), ErrorKind::Unsupported);
  }
  if (member.entry.method != 0 && member.entry.method != 8) {
    return fail(fmt::format("{}: {}: compression method {} is not supported", detail::shown(path_), shown_name(),
                            member.entry.method),
                ErrorKind::Unsupported);
  }
  return {};
}

Result<void> ZipArchive::read_blocks(const ZipRecord& member,
                                     const std::function<Result<void>(std::string_view)>& sink) const {
  const ZipEntry& e = member.entry;
  const auto where = [&] { return detail::shown(path_); };
  const auto shown_name = [&] { return utf::decode_utf8_lossy(member.name); };
  const auto size_mismatch = [&](std::uint64_t produced) {
    return fail(fmt::format("{}: {}: {} bytes unpacked, {} expected", where(), shown_name(), produced, e.size),
                ErrorKind::InvalidData);
  };
  if (auto ok = readable(member); !ok) return ok;
  // A stored member is its own unpacked bytes: other sizes cannot both be right.
  if (e.method == 0 && e.compressed_size != e.size) return size_mismatch(e.compressed_size);
  auto data_at = data_offset(e, member.name);
  if (!data_at) return fail(data_at.error());
  // Tested for the whole packed range before the sink sees a byte; comparing the size first keeps
  // the subtraction from wrapping.
  if (e.compressed_size > file_size_ || *data_at > file_size_ - e.compressed_size) {
    return fail("unexpected end of file", ErrorKind::InvalidData);
  }

  z_stream zs{};
  const bool deflated = e.method == 8;
  if (deflated && inflateInit2(&zs, -MAX_WBITS) != Z_OK) return fail("deflate decoder: out of memory", ErrorKind::Os);
  // Frees the decoder on every return below, including one caused by the sink. For a stored member
  // the pointer is null, as no decoder was set up.
  struct EndInflate {
    z_stream* zs;
    ~EndInflate() {
      if (zs != nullptr) inflateEnd(zs);
    }
  } end_inflate{deflated ? &zs : nullptr};

  uLong crc = crc32_z(0, nullptr, 0);
  std::uint64_t read = 0;
  std::uint64_t produced = 0;
  // A stored member has no end mark to wait for. A deflated one with no packed bytes skips the
  // loop and is reported as ending early.
  bool ended = !deflated;
  std::string packed;
  std::string out(deflated ? kBlock : 0, '\0');
  // The view points into a buffer that is reused for the next block, so the sink must not keep it.
  // An error from the sink stops the read and is returned unchanged.
  const auto deliver = [&](std::string_view block) -> Result<void> {
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(block.data()), block.size());
    produced += block.size();
    return sink(block);
  };
  while (read < e.compressed_size) {
    packed.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, e.compressed_size - read)));
    if (auto got = read_exact(fd_, *data_at + read, packed); !got) return got;
    read += packed.size();
    if (!deflated) {
      if (auto sent = deliver(packed); !sent) return sent;
      // Skips the test at the foot of the loop: ended is already true for a stored member and
      // would stop it after one block.
      continue;
    }
    zs.next_in = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_in = static_cast<uInt>(packed.size());
    while (!ended) {
      // One byte past the declared size is room enough to tell it was exceeded.
      const std::uint64_t room = std::min<std::uint64_t>(kBlock, e.size - produced + 1);
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = static_cast<uInt>(room);
      const int rc = inflate(&zs, Z_NO_FLUSH);
      const std::size_t n = static_cast<std::size_t>(room - zs.avail_out);
      // Z_BUF_ERROR is no failure here, unlike in inflate_raw: it says that this block gives
      // nothing more, and the next one may.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        if (rc == Z_MEM_ERROR) return fail("deflate decoder: out of memory", ErrorKind::Os);
        return fail(zs.msg != nullptr ? zs.msg : "corrupt deflate stream", ErrorKind::InvalidData);
      }
      // Stands before deliver, so the sink never gets more than the declared size. It also keeps
      // produced at or below e.size, on which the room calculation depends.
      if (produced + n > e.size) return size_mismatch(e.size + 1);
      if (n > 0) {
        if (auto sent = deliver(std::string_view(out.data(), n)); !sent) return sent;
      }
      if (rc == Z_STREAM_END) ended = true;
      // Output still pending fills the whole block; otherwise the input is used up.
      if (rc == Z_BUF_ERROR || (zs.avail_in == 0 && zs.avail_out > 0)) break;
    }
    // Packed bytes after the stream's end mark are not read.
    if (ended) break;
  }
  if (!ended) return fail("deflate stream ends early", ErrorKind::InvalidData);
  if (produced != e.size) return size_mismatch(produced);
  if (crc != e.crc32) return fail(fmt::format("{}: {}: checksum mismatch", where(), shown_name()), ErrorKind::InvalidData);
  return {};
}

}  // namespace ruvo_cfg::vfs
