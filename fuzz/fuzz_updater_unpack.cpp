// Unpacks mutated release archives into a temporary folder: nothing may crash,
// nothing may appear beside the staging folder, and no link inside it may
// point anywhere but below its own folder.
//
// An odd first byte makes the rest the archive file itself. Otherwise the rest
// is a list of members, each [kind][name length][name][content length][content],
// written into a well-formed stored zip, so that short runs reach names, modes
// and links rather than the reader's framing.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "ruvo_platform/updater/unpack.hpp"

namespace {

namespace fs = std::filesystem;

// Set once before the first input and shared by every run; `check` accepts only archive.zip and
// stage in it.
fs::path root;

// Zip fields are little-endian, low byte first: 0x031e goes out as 1e 03.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The high byte of `made_by` names the host system, which tells a reader how to take `external`:
// with 3 (Unix) its upper 16 bits are the file mode, with 0 (DOS) its low byte holds attributes.
struct Member {
  std::string name;
  std::string data;
  std::uint16_t made_by;
  std::uint32_t external;
};

// The modes a member may carry: files with and without special bits, a link,
// a folder, none, and DOS attributes.
constexpr std::uint32_t kModes[] = {0100644, 0100755, 0104755, 0120777, 0040755, 0, 0100000, 0120000};

// Local headers with their contents gather in `body` and the directory records in `central`. They
// are joined only at the end, since the closing record needs the final size of both.
std::string build_zip(const std::uint8_t* data, std::size_t size) {
  std::string body, central;
  std::uint16_t count = 0;
  std::size_t at = 0;
  // A length beyond the remaining input is cut to what is left, so a short input still gives a
  // whole member and nothing is read past the end.
  const auto take = [&](std::size_t n) {
    n = std::min(n, size - at);
    std::string s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return s;
  };
  // A member needs its kind and name length; a missing content length counts as zero.
  while (at + 2 <= size && count < 200) {
    const std::uint8_t kind = data[at++];
    const std::size_t name_len = data[at++];
    Member m;
    m.name = take(name_len);
    const std::size_t data_len = at < size ? data[at++] : 0;
    m.data = take(data_len);
    const std::uint32_t mode = kModes[kind & 7];
    // The kind byte is split by bits: the low three pick the mode, bit 3 switches to DOS
    // attributes, bit 7 spoils the checksum. Kind 0x03 gives a link with `external` 0xA1FF0000,
    // while 0x1B sets the DOS bit and gives 1, the mode being ignored.
    const bool dos = (kind & 8) != 0;
    m.made_by = dos ? 0x0014 : 0x031e;
    m.external = dos ? (kind >> 4) : (mode << 16);
    // The fixed value stands in for the real checksum, to reach the reader's handling of a
    // mismatch.
    const std::uint32_t crc = (kind & 0x80) != 0 ? 0x12345678u
                                                 : static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                                                                                    static_cast<uInt>(m.data.size())));
    // Taken before the local header is appended, because the directory record must point at the
    // header's first byte. The body opens the archive, so this is also the offset in the file.
    const std::uint32_t offset = static_cast<std::uint32_t>(body.size());
    put32(body, 0x04034b50);
    put16(body, 20);
    put16(body, 0);
    put16(body, 0);
    put32(body, 0);
    put32(body, crc);
    // Stored members have equal compressed and uncompressed sizes, hence the same number twice,
    // here and in the directory record.
    put32(body, static_cast<std::uint32_t>(m.data.size()));
    put32(body, static_cast<std::uint32_t>(m.data.size()));
    put16(body, static_cast<std::uint32_t>(m.name.size()));
    put16(body, 0);
    body += m.name;
    body += m.data;
    put32(central, 0x02014b50);
    put16(central, m.made_by);
    put16(central, 20);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(m.data.size()));
    put32(central, static_cast<std::uint32_t>(m.data.size()));
    put16(central, static_cast<std::uint32_t>(m.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, m.external);
    put32(central, offset);
    central += m.name;
    ++count;
  }
  std::string out = body + central;
  // The end record carries the count twice, for this disk and for the whole archive. With no
  // members it is the entire 22-byte file.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, static_cast<std::uint32_t>(body.size()));
  put16(out, 0);
  return out;
}

// Goes by the text alone and refuses any ".." component, so "a/../b" fails although it would
// resolve below its folder. A name such as "..a" passes, since the whole component must match.
bool target_stays_below(const std::string& target) {
  if (target.empty() || target.front() == '/') return false;
  std::size_t start = 0;
  while (start <= target.size()) {
    // Without a further slash `find` gives npos, which the minimum turns into the end of the
    // string, so the last component is tested too.
    const std::size_t end = std::min(target.find('/', start), target.size());
    if (target.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

void check(const fs::path& stage) {
  std::error_code ec;
  std::size_t beside = 0;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name != "archive.zip" && name != "stage") {
      std::fprintf(stderr, "written beside the staging folder: %s\n", name.c_str());
      std::abort();
    }
    ++beside;
  }
  if (beside > 2) std::abort();
  // Links to folders are not followed, so the walk stays inside the stage and looks at the links
  // themselves. If the stage does not exist, `ec` is set and the loop is skipped.
  for (fs::recursive_directory_iterator it(stage, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_symlink()) continue;
    const std::string target = fs::read_symlink(it->path(), ec).string();
    if (!target_stays_below(target)) {
      std::fprintf(stderr, "a link leaves the staging folder: %s -> %s\n", it->path().c_str(), target.c_str());
      std::abort();
    }
  }
}

}  // namespace

// The fuzzer calls this once before any input. `mkdtemp` writes the chosen name into `pattern`
// itself, so `root` is assigned only afterwards.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "kelvara-fuzz-unpack-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  root = pattern;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes = (data[0] & 1) != 0 ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                               : build_zip(data + 1, size - 1);
  const fs::path archive = root / "archive.zip";
  std::FILE* out = std::fopen(archive.c_str(), "wb");
  if (out == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  const fs::path stage = root / "stage";
  (void)ruvo_platform::updater::unpack::unpack(archive, stage);
  // The result of unpacking is ignored because refusing an archive is a valid answer; what lies on
  // disk must hold either way.
  check(stage);
  return 0;
}
