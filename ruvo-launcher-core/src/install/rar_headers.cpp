/*
 * Lists the members of a RAR archive by reading its block headers straight from the file, without
 * unpacking any data. The signature picks the reader for the older or the newer format; both then
 * hop from header to header, skipping the packed data by its declared size. Header fields are
 * taken through a bounds-checked cursor. Reading stops at the first thing that does not fit and
 * keeps the members found so far; only an end-of-archive block marks the list complete.
 */
#include "install/rar_headers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace ruvo_launcher_lib::install::unpacking {

namespace {

// Bounds the memory one header can claim, whatever size the archive declares.
constexpr std::size_t kMaxRarHeader = 2 * 1024 * 1024;
constexpr std::size_t kMaxRarFiles = 1 << 20;

// Owns the descriptor. A failed open is kept as -1 and shows up as failing reads, so the readers
// need no check of their own.
class RarFile {
 public:
  explicit RarFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~RarFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  RarFile(const RarFile&) = delete;
  RarFile& operator=(const RarFile&) = delete;

  // Exactly `n` bytes at `at`, or none.
  std::optional<std::string> at(std::uint64_t offset, std::size_t n) const {
    if (fd_ < 0 || n > kMaxRarHeader) return std::nullopt;
    std::string out(n, '\0');
    std::size_t done = 0;
    while (done < n) {
      // May deliver fewer bytes than asked, hence the loop. The offset is given each time, so no
      // file position is carried between calls.
      const ssize_t got = ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      done += static_cast<std::size_t>(got);
    }
    return out;
  }

 private:
  int fd_;
};

// Little-endian: the bytes 34 12 (hex) give 0x1234. The caller has to make sure that `n` bytes are
// there.
std::uint64_t rar_get(std::string_view b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// A cursor over one header's bytes that refuses to read past them.
struct Cursor {
  std::string_view b;
  std::size_t pos = 0;
  bool ok = true;

  std::uint64_t fixed(int n) {
    // `pos` never passes the end, so the subtraction cannot wrap. Once `ok` is false every later
    // read yields 0 or nothing, which lets callers read several fields and check once.
    if (!ok || b.size() - pos < static_cast<std::size_t>(n)) {
      ok = false;
      return 0;
    }
    const std::uint64_t v = rar_get(b, pos, n);
    pos += static_cast<std::size_t>(n);
    return v;
  }
  // Seven bits per byte, lowest first, with the high bit meaning that more follow: 96 01 (hex)
  // gives 22 + (1 << 7) = 150. Running out of bytes, or ten bytes without an end, is a failure.
  std::uint64_t vint() {
    std::uint64_t v = 0;
    for (int shift = 0; ok && shift < 64; shift += 7) {
      if (pos >= b.size()) break;
      const auto byte = static_cast<unsigned char>(b[pos++]);
      v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return v;
    }
    ok = false;
    return 0;
  }
  std::string_view bytes(std::uint64_t n) {
    if (!ok || n > b.size() - pos) {
      ok = false;
      return {};
    }
    const std::string_view v = b.substr(pos, static_cast<std::size_t>(n));
    pos += static_cast<std::size_t>(n);
    return v;
  }
};

void read_rar4(const RarFile& file, RarHeaders& out) {
  // The first block follows the 7-byte signature.
  std::uint64_t pos = 7;
  while (out.files.size() < kMaxRarFiles) {
    const auto base = file.at(pos, 7);
    if (!base) return;
    const auto type = static_cast<unsigned char>((*base)[2]);
    const std::uint64_t flags = rar_get(*base, 3, 2);
    const std::uint64_t size = rar_get(*base, 5, 2);
    // The size includes the 7 bytes just read. A smaller one would start the cursor below past its
    // end.
    if (size < 7) return;
    if (type == 0x7B) {
      out.complete = true;
      return;
    }
    const auto head = file.at(pos, static_cast<std::size_t>(size));
    if (!head) return;
    Cursor c{*head, 7};
    std::uint64_t add = 0;
    if (type == 0x73) {
      if ((flags & 0x0080) != 0) return;  // encrypted headers: nothing more to read here
    } else if (type == 0x74) {
      RarHeader h;
      // Size of the packed data after the header, needed to find the next block.
      add = c.fixed(4);
      c.fixed(4);  // unpacked size
      c.fixed(1);
      h.crc = static_cast<std::uint32_t>(c.fixed(4));
      c.fixed(4 + 1 + 1);
      const std::uint64_t name_size = c.fixed(2);
      c.fixed(4);
      if ((flags & 0x0100) != 0) {
        // Large files carry the upper 32 bits of the packed size separately; without them the next
        // position would land inside the data.
        add |= c.fixed(4) << 32;
        c.fixed(4);
      }
      const std::string_view name = c.bytes(name_size);
      if (!c.ok) return;
      // A Unicode name follows the plain one after a NUL; the plain one names it here.
      h.name = std::string(name.substr(0, name.find('\0')));
      // Either bit means that the data continues from or into another volume.
      h.split = (flags & 0x0003) != 0;
      h.encrypted = (flags & 0x0004) != 0;
      // All three bits set mark a folder; other combinations do not.
      h.is_dir = (flags & 0x00E0) == 0x00E0;
      out.files.push_back(std::move(h));
    } else if ((flags & 0x8000) != 0) {
      add = c.fixed(4);
      if (!c.ok) return;
    }
    // Refuses a declared size that would wrap the position round and send the loop back to earlier
    // blocks.
    if (add > UINT64_MAX - pos - size) return;
    pos += size + add;
  }
}

void read_rar5(const RarFile& file, RarHeaders& out) {
  std::uint64_t pos = 8;
  while (out.files.size() < kMaxRarFiles) {
    // The CRC, then the header size in at most three bytes.
    const auto lead = file.at(pos, 4 + 3);
    if (!lead) return;
    // Skips the checksum. Only three bytes are there for the size, so a longer number fails in the
    // cursor.
    Cursor size_cursor{std::string_view(*lead).substr(4)};
    const std::uint64_t header_size = size_cursor.vint();
    if (!size_cursor.ok || header_size == 0 || header_size > kMaxRarHeader) return;
    // The size field is one to three bytes long, so the header starts where the cursor stopped.
    const std::uint64_t header_at = pos + 4 + size_cursor.pos;
    const auto head = file.at(header_at, static_cast<std::size_t>(header_size));
    if (!head) return;
    Cursor c{*head};
    const std::uint64_t type = c.vint();
    const std::uint64_t flags = c.vint();
    // Present only when their flag is set; reading them regardless would shift every field after
    // them.
    const std::uint64_t extra_size = (flags & 0x0001) != 0 ? c.vint() : 0;
    const std::uint64_t data_size = (flags & 0x0002) != 0 ? c.vint() : 0;
    if (!c.ok) return;
    if (type == 4) {
      return;  // encrypted headers
    } else if (type == 5) {
      out.complete = true;
      return;
    } else if (type == 2) {
      RarHeader h;
      const std::uint64_t file_flags = c.vint();
      c.vint();  // unpacked size
      c.vint();  // attributes
      if ((file_flags & 0x0002) != 0) c.fixed(4);
      if ((file_flags & 0x0004) != 0) h.crc = static_cast<std::uint32_t>(c.fixed(4));
      c.vint();
      c.vint();
      const std::uint64_t name_size = c.vint();
      h.name = std::string(c.bytes(name_size));
      // The name must end before the extra area, which takes up the last `extra_size` bytes of the
      // header.
      if (!c.ok || extra_size > header_size || c.pos > header_size - extra_size) return;
      // The extra area's records: an encryption record marks the data
      // encrypted, a redirection record makes the member a link or a copy.
      Cursor extra{std::string_view(*head).substr(static_cast<std::size_t>(header_size - extra_size))};
      while (extra.ok && extra.pos < extra.b.size()) {
        const std::uint64_t record_size = extra.vint();
        const std::size_t record_at = extra.pos;
        const std::uint64_t record_type = extra.vint();
        if (!extra.ok || record_size > extra.b.size() - record_at) break;
        if (record_type == 1) h.encrypted = true;
        if (record_type == 5) h.redirect = extra.vint();
        // Jumps by the declared size, so unknown record types are skipped whole. Even an empty
        // record moves on, past its size field.
        extra.pos = record_at + static_cast<std::size_t>(record_size);
      }
      h.is_dir = (file_flags & 0x0001) != 0;
      h.size_unknown = (file_flags & 0x0008) != 0;
      h.split = (flags & 0x0018) != 0;
      if (h.encrypted) h.crc.reset();  // checksums of encrypted data are keyed
      out.files.push_back(std::move(h));
    }
    if (!c.ok) return;
    const std::uint64_t next = header_at + header_size;
    if (data_size > UINT64_MAX - next) return;
    pos = next + data_size;
  }
}

}  // namespace

RarHeaders read_rar_headers(const std::filesystem::path& path) {
  RarHeaders out;
  RarFile file(path);
  const auto signature = file.at(0, 8);
  if (!signature) return out;
  // Only 7 bytes are compared, since the eighth already belongs to the first block. A file with
  // neither signature, or shorter than 8 bytes, gives an empty, incomplete list.
  if (signature->compare(0, 7, std::string_view("Rar!\x1A\x07\x00", 7)) == 0) {
    read_rar4(file, out);
  } else if (*signature == std::string_view("Rar!\x1A\x07\x01\x00", 8)) {
    read_rar5(file, out);
  }
  return out;
}

}  // namespace ruvo_launcher_lib::install::unpacking
