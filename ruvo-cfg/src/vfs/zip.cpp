// The zip reader: the end records (with ZIP64), the central directory and its
// names, and member reads with positional reads only.
#include "ruvo_cfg/zip.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include "ruvo_cfg/codepage.hpp"
#include "text/utf.hpp"
#include "vfs/vfs_detail.hpp"

namespace ruvo_cfg::vfs {

namespace {

// Finds, indexes and unpacks the members of a zip archive. ZipArchive::open searches the file's
// tail for the end record, learns from it where the central directory lies, walks that directory
// and hands the result to the index builder. The descriptor, file size, prefix and maps it leaves
// in the object are what the const methods work from. read looks up a key, locates the data
// through the local header, unpacks it and accepts the result only when size and checksum match
// the central record.
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kCentralHeader = 46;
constexpr std::size_t kLocalHeader = 30;
// The end record may be followed by a comment whose length is a 16-bit field, so its start lies
// within the last 22 + 65535 = 65557 bytes.
constexpr std::uint64_t kTailMax = kEndRecord + 65535;
constexpr std::uint64_t kMaxCentralDir = 4294967296ULL;
constexpr std::uint16_t kFlagEncrypted = 1;
constexpr std::uint16_t kFlagUtf8 = 1U << 11;
constexpr std::uint64_t kAllOnes32 = 0xFFFFFFFFULL;
// Deflate cannot expand its input more than about 1032 times; a declared
// size beyond that is not reserved up front.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Callers only pass positions that lie inside the buffer.
std::uint64_t le(std::string_view b, std::size_t at, int n) {
  std::uint64_t v = 0;
  // Goes from the highest byte down, since zip fields are little-endian: the bytes 34 12 give
  // 0x12, then 0x1234. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended
  // into the result.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint16_t le16(std::string_view b, std::size_t at) { return static_cast<std::uint16_t>(le(b, at, 2)); }
std::uint32_t le32(std::string_view b, std::size_t at) { return static_cast<std::uint32_t>(le(b, at, 4)); }
std::uint64_t le64(std::string_view b, std::size_t at) { return le(b, at, 8); }

Error eof_error() { return Error("unexpected end of file", ErrorKind::InvalidData); }

// A name that is not valid UTF-8: flagged as UTF-8 it is damaged, otherwise
// it was written in the DOS code page.
std::string decode_broken_name(std::string_view raw, std::uint16_t flags) {
  if ((flags & kFlagUtf8) != 0) return utf::decode_utf8_lossy(raw);
  return codepage::CP437.decode(raw);
}

// Takes the ZIP64 sizes and offset of one central record from its extra
// field; answers the name of its Unicode path field, when that is usable.
std::optional<std::string_view> apply_extra(std::string_view extra, ZipEntry& e) {
  std::optional<std::string_view> unicode_name;
  std::size_t pos = 0;
  // Each field has a four-byte head, so fewer than four bytes left over end the walk. A field that
  // declares more than remains is cut to what is there, which keeps pos within the buffer.
  while (pos + 4 <= extra.size()) {
    const std::uint16_t id = le16(extra, pos);
    const std::size_t len = le16(extra, pos + 2);
    pos += 4;
    const std::string_view data = extra.substr(pos, std::min(len, extra.size() - pos));
    pos += data.size();
    if (id == 0x7075) {
      // The name follows five leading bytes, so a usable field needs at least six. A name that is
      // not valid UTF-8 is passed over and the caller falls back to the plain one.
      if (data.size() >= 6 && utf::is_valid_utf8(data.substr(5))) unicode_name = data.substr(5);
    } else if (id == 0x0001) {
      std::size_t at = 0;
      // The ZIP64 field holds values only for those header fields that are all ones, packed in
      // this order. With size and header_offset all ones and a compressed size of 500, bytes 0-7
      // are the size, bytes 8-15 the offset, and 500 stays.
      for (std::uint64_t* field : {&e.size, &e.compressed_size, &e.header_offset}) {
        if (*field == kAllOnes32 && at + 8 <= data.size()) {
          *field = le64(data, at);
          at += 8;
        }
      }
    }
  }
  return unicode_name;
}

Result<std::string> inflate_raw(std::string_view in, std::uint64_t size) {
  z_stream zs{};
  // Negative window bits select raw deflate, as zip members carry no zlib header or trailer.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return fail("deflate decoder: out of memory", ErrorKind::Os);
  const std::uint64_t limit = size + 1;  // one byte past the size is enough to tell it was exceeded
  // Starts with the smaller of the two bounds, so a huge declared size with little input costs
  // little memory. For 10 packed bytes and a declared size of 100 that is min(101, 11344) = 101.
  std::string out(std::min(limit, in.size() * kMaxDeflateRatio + 1024), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());  // members are at most 2 GiB
  std::size_t produced = 0;
  std::optional<Error> failure;
  while (true) {
    if (produced == out.size()) {
      // A full buffer at the limit means size + 1 bytes came out. That is no failure here; the
      // size comparison in read rejects it.
      if (out.size() >= limit) break;
      out.resize(std::min<std::uint64_t>(limit, out.size() * 2));
    }
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, UINT_MAX));
    const int rc = inflate(&zs, Z_NO_FLUSH);
    produced = static_cast<std::size_t>(reinterpret_cast<char*>(zs.next_out) - out.data());
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    // All the input was supplied at once and there is still room for output, so a lack of progress
    // can only mean that the data stopped before its end mark.
    if (rc == Z_BUF_ERROR) {
      failure = Error("deflate stream ends early", ErrorKind::InvalidData);
    } else if (rc == Z_MEM_ERROR) {
      failure = Error("deflate decoder: out of memory", ErrorKind::Os);
    } else {
      failure = Error(zs.msg != nullptr ? zs.msg : "corrupt deflate stream", ErrorKind::InvalidData);
    }
    break;
  }
  inflateEnd(&zs);
  if (failure) return fail(std::move(*failure));
  out.resize(produced);
  return out;
}

}  // namespace

detail::Members detail::walk_central(std::string_view cd, std::uint64_t count) {
  detail::Members dir;
  // The declared count only sizes the reservations and is capped by what fits: 460 bytes hold at
  // most 10 headers, even if a million are declared.
  const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(count, cd.size() / kCentralHeader));
  dir.names.reserve(room);
  dir.records.reserve(room);
  dir.attributes.reserve(room);
  std::size_t pos = 0;
  // The signature, not the count, decides where the walk ends. pos never passes cd.size(), so the
  // subtraction cannot wrap.
  while (cd.size() - pos >= kCentralHeader && le32(cd, pos) == kCentralSig) {
    ZipEntry e;
    e.flags = le16(cd, pos + 8);
    e.method = le16(cd, pos + 10);
    e.crc32 = le32(cd, pos + 16);
    e.compressed_size = le32(cd, pos + 20);
    e.size = le32(cd, pos + 24);
    const std::size_t name_len = le16(cd, pos + 28);
    const std::size_t extra_len = le16(cd, pos + 30);
    const std::size_t comment_len = le16(cd, pos + 32);
    e.header_offset = le32(cd, pos + 42);
    const std::size_t body = pos + kCentralHeader;
    // A record whose variable parts run past the end stops the walk, and the members before it are
    // kept.
    if (name_len + extra_len + comment_len > cd.size() - body) break;
    const std::string_view raw = cd.substr(body, name_len);
    std::optional<std::string_view> name;
    if (extra_len >= 4) name = apply_extra(cd.substr(body + name_len, extra_len), e);
    // Valid UTF-8 reads the same whichever way the flag points.
    if (!name && (utf::is_ascii(raw) || utf::is_valid_utf8(raw))) name = raw;
    // dir.names holds views, so text that is not in cd itself needs an owner; dir.decoded is that
    // owner. Plain names stay views into cd, which must therefore outlive the names.
    if (!name) name = dir.decoded.emplace_back(decode_broken_name(raw, e.flags));
    if (name->find('\\') != std::string_view::npos) {
      std::string& slashed = dir.decoded.emplace_back(*name);
      std::replace(slashed.begin(), slashed.end(), '\\', '/');
      name = slashed;
    }
    dir.names.push_back(*name);
    dir.records.push_back(e);
    // Pushed together with the name and the record, so that one index fits all three lists;
    // directory() relies on this.
    dir.attributes.emplace_back(le16(cd, pos + 4), le32(cd, pos + 38));
    pos = body + name_len + extra_len + comment_len;
  }
  return dir;
}

FileStamp detail::stamp_of(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

ZipArchive::~ZipArchive() {
  if (fd_ >= 0) ::close(fd_);
}

// The key must already be normalised and relative to the prefix, as in the index; read does the
// normalising for its callers.
const ZipEntry* ZipArchive::entry(std::string_view key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

const std::vector<DirEntry>* ZipArchive::folder(std::string_view key) const {
  const auto it = listing_.find(key);
  return it == listing_.end() ? nullptr : &it->second;
}

// Compares len first so that the subtraction cannot wrap: in a file of 100 bytes, offset 90 with
// length 20 fails because 90 > 80. pread leaves the descriptor's file position alone, so reads do
// not disturb one another.
Result<std::string> ZipArchive::read_at(std::uint64_t offset, std::uint64_t len) const {
  // Never allocate more than the file can hold, whatever a record declares.
  if (len > file_size_ || offset > file_size_ - len) return fail(eof_error());
  std::string buf(static_cast<std::size_t>(len), '\0');
  std::size_t done = 0;
  while (done < buf.size()) {
    const ssize_t n = ::pread(fd_, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    // The range was checked against the size taken at open, so an early end means the file has
    // shrunk since.
    if (n == 0) return fail(eof_error());
    done += static_cast<std::size_t>(n);
  }
  return buf;
}

// The local header has its own name and extra lengths, which may differ from the central ones, so
// the data start is computed from it. A header at 1000 with lengths 8 and 20 puts the data at 1000
// + 30 + 28 = 1058.
Result<std::uint64_t> ZipArchive::data_offset(const ZipEntry& e, std::string_view member) const {
  auto header = read_at(e.header_offset, kLocalHeader);
  if (!header) return fail(header.error());
  if (le32(*header, 0) != kLocalSig) {
    return fail(fmt::format("{}: {}: bad local header", detail::shown(path_), utf::decode_utf8_lossy(member)),
                ErrorKind::InvalidData);
  }
  // The header was read, so its offset lies inside the file and this cannot overflow.
  return e.header_offset + kLocalHeader + le16(*header, 26) + le16(*header, 28);
}

Result<std::shared_ptr<const ZipArchive>> ZipArchive::open(const fs::path& path) {
  // O_NONBLOCK: opening a named pipe must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(os_error(errno));
  std::shared_ptr<ZipArchive> za(new ZipArchive());
  // From here the object owns the descriptor, so each failing return below closes it through the
  // destructor.
  za->fd_ = fd;
  za->path_ = path;
  struct stat st {};
  // Asks the descriptor, not the path, so stamp and size belong to the very file that is read even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) return fail(os_error(errno));
  za->stamp_ = detail::stamp_of(st);
  // Only a regular file has bytes to search; anything else reads as empty.
  za->file_size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  const std::string where = detail::shown(path);

  const std::uint64_t tail_len = std::min(za->file_size_, kTailMax);
  auto tail = za->read_at(za->file_size_ - tail_len, tail_len);
  if (!tail) return fail(tail.error());
  const std::string_view t = *tail;
  std::optional<std::size_t> end;
  // Searches backwards, so the last signature wins. The decrement sits in the condition: a tail of
  // 22 bytes starts at 1 and tests position 0, while a shorter or empty one is never tested.
  for (std::size_t at = t.size() >= kEndRecord ? t.size() - kEndRecord + 1 : 0; at-- > 0;) {
    if (le32(t, at) == kEndSig) {
      end = at;
      break;
    }
  }
  if (!end) return fail(fmt::format("{}: not a zip archive", where), ErrorKind::InvalidData);
  std::uint64_t count = le16(t, *end + 10);
  std::uint64_t cd_size = le32(t, *end + 12);
  std::uint64_t cd_offset = le32(t, *end + 16);

  // The ZIP64 locator is 20 bytes long and stands directly before the end record. When it is
  // present, the wider values replace all three taken above.
  if (*end >= 20 && le32(t, *end - 20) == kZip64LocatorSig) {
    auto rec = za->read_at(le64(t, *end - 20 + 8), 56);
    if (!rec) return fail(rec.error());
    if (le32(*rec, 0) != kZip64EndSig) {
      return fail(fmt::format("{}: broken ZIP64 end record", where), ErrorKind::InvalidData);
    }
    count = le64(*rec, 32);
    cd_size = le64(*rec, 40);
    cd_offset = le64(*rec, 48);
  }
  // The tests run in this order so that the sum in the last one cannot overflow. An empty
  // directory passes.
  if (cd_size > kMaxCentralDir || cd_offset > UINT64_MAX - cd_size || cd_offset + cd_size > za->file_size_) {
    return fail(fmt::format("{}: central directory out of range", where), ErrorKind::InvalidData);
  }
  auto cd = za->read_at(cd_offset, cd_size);
  if (!cd) return fail(cd.error());
  za->cd_offset_ = cd_offset;
  za->cd_size_ = cd_size;
  za->cd_count_ = count;

  // The names in dir point into cd, so cd has to live until build_index is done. The prefix comes
  // first because the index keys are made without it.
  const detail::Members dir = detail::walk_central(*cd, count);
  za->prefix_ = detail::prefix_of(dir.names);
  detail::build_index(dir, za->prefix_, za->entries_, za->listing_);
  return za;
}

Result<std::string> ZipArchive::read(std::string_view name) const {
  // Texts are made only when a read fails.
  const auto where = [&] { return detail::shown(path_); };
  const auto member = [&] { return utf::decode_utf8_lossy(name); };
  // With the prefix "Pack/", the member "Pack/Vehicles/A.bus" is found as "vehicles/a.bus",
  // whatever letter case or slashes the caller uses.
  const ZipEntry* e = entry(normalize(name));
  if (e == nullptr) return fail(fmt::format("{}: no entry {}", where(), member()), ErrorKind::NotFound);
  if ((e->flags & kFlagEncrypted) != 0) {
    return fail(fmt::format("{}: {} is encrypted", where(), member()), ErrorKind::Unsupported);
  }
  // Must come before unpacking: inflate_raw adds one to the size and narrows the input length to
  // uInt, and both rely on this limit.
  if (e->size > kMaxMemberSize || e->compressed_size > kMaxMemberSize) {
    return fail(fmt::format("{}: {} is too large ({} bytes)", where(), member(), e->size), ErrorKind::InvalidData);
  }
  auto data_at = data_offset(*e, name);
  if (!data_at) return fail(data_at.error());
  auto packed = read_at(*data_at, e->compressed_size);
  if (!packed) return fail(packed.error());

  std::string out;
  if (e->method == 8) {
    auto inflated = inflate_raw(*packed, e->size);
    if (!inflated) return fail(inflated.error());
    out = std::move(*inflated);
  } else if (e->method == 0) {
    out = std::move(*packed);
  } else {
    return fail(fmt::format("{}: {}: compression method {} is not supported", where(), member(), e->method),
                ErrorKind::Unsupported);
  }
  // Catches a stored member with two different sizes as well as a stream that was cut off at the
  // limit: 100 declared bytes show up as 101.
  if (out.size() != e->size) {
    return fail(fmt::format("{}: {}: {} bytes unpacked, {} expected", where(), member(), out.size(), e->size),
                ErrorKind::InvalidData);
  }
  if (crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()) != e->crc32) {
    return fail(fmt::format("{}: {}: checksum mismatch", where(), member()), ErrorKind::InvalidData);
  }
  return out;
}

}  // namespace ruvo_cfg::vfs
