/*
 * Builds ZIP archives in memory as a string of bytes, so that tests can have archives whose header
 * fields differ from their data. The add calls only queue members. build() then walks the queue
 * once, writing each local header and its data to the output while the matching central directory
 * entries gather in a second string, which is appended after the last member and followed by the
 * end records. write() saves what build() returns, and flip_byte() damages a file already on disk.
 */
#include "ruvo_testing/zip_writer.hpp"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

#include "ruvo_testing/fixtures.hpp"

namespace ruvo_testing {

namespace {

// In a 32-bit header field this value tells a reader to take the real number from the zip64 data
// instead.
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

// Appends the low `bytes` bytes of `v`, lowest first, as ZIP stores its numbers: put(out, 0x1234,
// 2) adds 34 12. Higher bytes are dropped without an error.
void put(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& out, std::uint64_t v) { put(out, v, 2); }
void put32(std::string& out, std::uint64_t v) { put(out, v, 4); }
void put64(std::string& out, std::uint64_t v) { put(out, v, 8); }

// The negative window size makes zlib leave out its own header and checksum trailer, which a ZIP
// member must not have.
std::string deflate_raw(std::string_view in) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives the largest possible result, so the single deflate call with Z_FINISH has
  // room to end the stream.
  std::string out(deflateBound(&zs, static_cast<uLong>(in.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  // Cuts the buffer to the bytes really written. The result code is checked only after deflateEnd,
  // so the stream is released on failure too.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::uint32_t crc_of(std::string_view data) {
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

}  // namespace

ZipWriter& ZipWriter::add(ZipMember member) {
  members_.push_back(std::move(member));
  return *this;
}

ZipWriter& ZipWriter::stored(std::string name, std::string data) {
  return add(ZipMember(std::move(name), std::move(data)));
}

// The data stays plain in the queue; method 8 makes build() compress it.
ZipWriter& ZipWriter::deflated(std::string name, std::string data) {
  return add(ZipMember(std::move(name), std::move(data)).with_method(8));
}

ZipWriter& ZipWriter::folder(std::string name) { return add(ZipMember(std::move(name))); }

// A symbolic link keeps its target as the member's data. The octal mode is the Unix link type,
// 0120000, plus permissions 0777.
ZipWriter& ZipWriter::symlink(std::string name, std::string target) {
  return add(ZipMember(std::move(name), std::move(target)).with_unix_mode(0120777));
}

ZipWriter& ZipWriter::zip64_end(bool on) {
  zip64_end_ = on;
  return *this;
}

BuiltZip ZipWriter::build() const {
  BuiltZip out;
  std::string central;
  for (const ZipMember& m : members_) {
    // Method 8 alone is compressed. Any other number goes into the headers with the data left as
    // it was given.
    const std::string packed = m.method == 8 ? deflate_raw(m.data) : m.data;
    // Checksum and size describe the data before compression. A value set on the member replaces
    // them in the headers only, and the data stays the same.
    const std::uint32_t crc = m.crc.value_or(crc_of(m.data));
    const std::uint64_t size = m.size.value_or(m.data.size());
    // Must be taken before the local header is appended, since the central entry points at that
    // header's first byte.
    const std::uint64_t offset = out.bytes.size();
    std::string extra = m.extra;
    if (m.zip64) {
      std::string z;
      // The order is fixed: plain size, packed size, header offset. That is 24 bytes, or 28 with
      // the block's id and length.
      put64(z, size);
      put64(z, packed.size());
      put64(z, offset);
      extra += extra_block(0x0001, z);
    }
    const auto narrow = [&](std::uint64_t v) { return m.zip64 ? kAllOnes : v; };

    std::string& local = out.bytes;
    put32(local, 0x04034b50);
    put16(local, m.zip64 ? 45 : 20);
    put16(local, m.flags);
    put16(local, m.method);
    put32(local, 0);  // time and date
    put32(local, crc);
    put32(local, narrow(packed.size()));
    put32(local, narrow(size));
    put16(local, m.name.size());
    put16(local, 0);
    local += m.name;
    // Taken after the name, so it points at the member's first packed byte; entries follow the
    // order of the members.
    out.data_offsets.push_back(local.size());
    local += packed;

    put32(central, 0x02014b50);
    put16(central, m.made_by);
    put16(central, m.zip64 ? 45 : 20);
    put16(central, m.flags);
    put16(central, m.method);
    put32(central, 0);
    put32(central, crc);
    put32(central, narrow(packed.size()));
    put32(central, narrow(size));
    put16(central, m.name.size());
    put16(central, extra.size());
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, m.external);
    put32(central, narrow(offset));
    central += m.name;
    central += extra;
  }
  out.central_offset = out.bytes.size();
  out.bytes += central;
  const std::uint64_t count = members_.size();
  if (zip64_end_) {
    const std::uint64_t record_at = out.bytes.size();
    put32(out.bytes, 0x06064b50);
    // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    put64(out.bytes, 44);
    put16(out.bytes, 45);
    put16(out.bytes, 45);
    put32(out.bytes, 0);
    put32(out.bytes, 0);
    put64(out.bytes, count);
    put64(out.bytes, count);
    put64(out.bytes, central.size());
    put64(out.bytes, out.central_offset);
    // The locator sits right before the plain end record and leads a reader back to the record
    // above.
    put32(out.bytes, 0x07064b50);
    put32(out.bytes, 0);
    put64(out.bytes, record_at);
    put32(out.bytes, 1);
  }
  put32(out.bytes, 0x06054b50);
  put16(out.bytes, 0);
  put16(out.bytes, 0);
  put16(out.bytes, zip64_end_ ? 0xFFFF : count);
  put16(out.bytes, zip64_end_ ? 0xFFFF : count);
  put32(out.bytes, zip64_end_ ? kAllOnes : central.size());
  put32(out.bytes, zip64_end_ ? kAllOnes : out.central_offset);
  put16(out.bytes, 0);
  return out;
}

BuiltZip ZipWriter::write(const std::filesystem::path& path) const {
  BuiltZip built = build();
  write_file(path, built.bytes);
  return built;
}

std::string extra_block(std::uint16_t id, std::string_view data) {
  std::string out;
  put16(out, id);
  put16(out, data.size());
  out += data;
  return out;
}

std::string unicode_path_extra(std::string_view utf8_name) {
  std::string data(1, '\x01');
  put32(data, 0);  // the checksum of the plain name; readers need not check it
  data += utf8_name;
  return extra_block(0x7075, data);
}

void flip_byte(const std::filesystem::path& path, std::size_t offset) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!f) throw std::runtime_error("cannot open " + path.string());
  f.seekg(static_cast<std::streamoff>(offset));
  const int c = f.get();
  // Without this check an offset past the end would make the file grow instead of changing a byte.
  if (c == EOF) throw std::runtime_error("no byte at that offset in " + path.string());
  // Reading moved the position on by one. A file stream also needs a seek between a read and a
  // write.
  f.seekp(static_cast<std::streamoff>(offset));
  // Inverts all eight bits, 0x0F to 0xF0, so the byte is sure to change, and a second call
  // restores it.
  f.put(static_cast<char>(~c & 0xFF));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace ruvo_testing
