// 7z archives for tests: libarchive's writer for real ones, a hand-made header
// for one that only claims a size, and the 7zz program for the rest.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cerrno>
#include <stdexcept>

#include "ruvo_testing/archive_writers.hpp"
#include "ruvo_testing/fixtures.hpp"

extern char** environ;

namespace ruvo_testing {

namespace {

// A width of 0 appends nothing, which sz_number relies on for values that fit in its first byte.
void sz_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t sz_crc(std::string_view data) {
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// The 7z NUMBER: as many leading one bits in the first byte as bytes follow.
void sz_number(std::string& out, std::uint64_t v) {
  // Looks for the smallest count n of following bytes at which the rest of the value fits into the
  // 7 - n free bits of the first byte. For 0x1234, n = 0 fails; with n = 1 the rest is 0x12, below
  // 64, so the first byte is 0x80 | 0x12 and the result is 92 34.
  for (int n = 0; n < 8; ++n) {
    if ((v >> (8 * n)) < (std::uint64_t{1} << (7 - n))) {
      const auto high = static_cast<unsigned>(0xFF00U >> n) & 0xFFU;
      out.push_back(static_cast<char>(high | static_cast<unsigned>(v >> (8 * n))));
      sz_le(out, v, n);
      return;
    }
  }
  // Values from 2^56 up need all eight bytes after a first byte of 0xFF.
  out.push_back(static_cast<char>(0xFF));
  sz_le(out, v, 8);
}

// Warnings from libarchive count as failures too, as only ARCHIVE_OK passes.
void check(archive* a, int rc, const char* what) {
  if (rc != ARCHIVE_OK) {
    const std::string text = std::string(what) + ": " + (archive_error_string(a) ? archive_error_string(a) : "?");
    throw std::runtime_error(text);
  }
}

}  // namespace

void write_7z(const std::filesystem::path& path, const std::vector<SevenZMember>& members,
              const std::string& compression) {
  archive* a = archive_write_new();
  try {
    check(a, archive_write_set_format_7zip(a), "7z format");
    check(a, archive_write_set_format_option(a, "7zip", "compression", compression.c_str()), "compression");
    check(a, archive_write_open_filename(a, path.c_str()), "open");
    for (const SevenZMember& m : members) {
      archive_entry* e = archive_entry_new();
      archive_entry_set_pathname(e, m.name.c_str());
      // A fixed time, so that the archive does not depend on when the test runs.
      archive_entry_set_mtime(e, 1700000000, 0);
      switch (m.kind) {
        case MemberKind::Folder:
          archive_entry_set_filetype(e, AE_IFDIR);
          archive_entry_set_perm(e, 0755);
          break;
        case MemberKind::Symlink:
          archive_entry_set_filetype(e, AE_IFLNK);
          archive_entry_set_perm(e, 0777);
          archive_entry_set_symlink(e, m.target.c_str());
          break;
        // Only the target is set: a hard link has no size and no data of its own.
        case MemberKind::Hardlink:
          archive_entry_set_filetype(e, AE_IFREG);
          archive_entry_set_perm(e, 0644);
          archive_entry_set_hardlink(e, m.target.c_str());
          break;
        case MemberKind::File:
          archive_entry_set_filetype(e, AE_IFREG);
          archive_entry_set_perm(e, 0644);
          archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
          break;
      }
      const int rc = archive_write_header(a, e);
      // Freed before the result is checked, because check() throws and the entry would leak.
      archive_entry_free(e);
      check(a, rc, "header");
      // Folders, links and empty files have no data to write. A short write counts as a failure.
      if (m.kind == MemberKind::File && !m.data.empty() &&
          archive_write_data(a, m.data.data(), m.data.size()) != static_cast<la_ssize_t>(m.data.size())) {
        throw std::runtime_error("7z data");
      }
    }
    // Closed explicitly to see its result: the 7z writer puts its header into the file only now,
    // so errors can still turn up here.
    check(a, archive_write_close(a), "close");
  } catch (...) {
    archive_write_free(a);
    throw;
  }
  archive_write_free(a);
}

// Lays the file out as a 32-byte start, the four packed bytes and the header. The header describes
// one file stored without compression and states declared as its unpacked size, so a test can
// claim a huge member without writing it.
void write_7z_declaring(const std::filesystem::path& path, const std::string& name, std::uint64_t declared) {
  const std::string packed = "tiny";
  std::string header;
  header.push_back(0x01);  // header
  header.push_back(0x04);  // main streams
  header.push_back(0x06);  // pack info
  // The packed stream begins right after the start (offset 0), and there is one of it.
  sz_number(header, 0);
  sz_number(header, 1);
  header.push_back(0x09);  // sizes
  sz_number(header, packed.size());
  header.push_back(0x00);
  header.push_back(0x07);  // unpack info
  header.push_back(0x0B);  // folders
  sz_number(header, 1);
  header.push_back(0x00);  // not external
  sz_number(header, 1);    // one coder
  header.push_back(0x01);  // a one-byte id, simple, no properties
  header.push_back(0x00);  // copy
  header.push_back(0x0C);  // unpack sizes
  sz_number(header, declared);
  header.push_back(0x00);
  header.push_back(0x08);  // substreams: one a folder
  header.push_back(0x00);
  header.push_back(0x00);  // end of streams info
  header.push_back(0x05);  // files
  sz_number(header, 1);
  std::string names;
  names.push_back(0x00);  // not external
  // Names are UTF-16LE ending in a zero unit. Each byte is widened by itself, which is right only
  // for ASCII names.
  for (const char c : name) sz_le(names, static_cast<unsigned char>(c), 2);
  sz_le(names, 0, 2);
  header.push_back(0x11);
  // Counts the external byte as well: for a.bin that is 1 + 5 * 2 + 2 = 13.
  sz_number(header, names.size());
  header += names;
  header.push_back(0x00);
  header.push_back(0x00);

  // Built last, since it holds the header's final length and CRC. These 20 bytes are then covered
  // by a CRC of their own, placed right after the signature and format version.
  std::string start;
  sz_le(start, packed.size(), 8);  // next header offset, after the packed stream
  sz_le(start, header.size(), 8);
  sz_le(start, sz_crc(header), 4);
  std::string file("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  sz_le(file, sz_crc(start), 4);
  file += start + packed + header;
  write_file(path, file);
}

// True only if the program can be started and its information command exits with 0, so tests can
// find out whether it is usable.
bool have_7zz() { return run_7zz({"i"}) == 0; }

// Searches PATH for the program, discards its output and waits for it. The result is its exit
// code, or -1 when it could not be started or waited for or was ended by a signal.
int run_7zz(const std::vector<std::string>& args) {
  std::vector<std::string> words{"7zz"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "7zz", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal that interrupts the wait does not end it; any other error does.
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ruvo_testing
