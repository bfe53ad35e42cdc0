/*
 * Checks the file layer that serves reads, path tests and listings from real folders or from
 * mounted zip archives through the same calls. A path at or below a mount point is answered by the
 * archive's index, other paths by the operating system. The first group of tests pins down the
 * behaviour on disk: links, pipes, size limits and error values. The second mounts small archives
 * and expects the same calls to work there, with letter case ignored inside the archive. Mounts
 * are shared by the whole process, so both fixtures reset them.
 */
#include "ruvo_cfg/vfs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "ruvo_cfg/zip.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace vfs = ruvo_cfg::vfs;
using ruvo_cfg::ErrorKind;
using ruvo_testing::write_file;
using ruvo_testing::ZipMember;
using ruvo_testing::ZipWriter;

using Listing = std::vector<std::pair<std::string, bool>>;

// Keeps the order in which the entries came. value() throws if the folder could not be listed, so
// a failed listing fails the test instead of passing for an empty one.
Listing listed(const std::optional<std::vector<vfs::DirEntry>>& entries) {
  Listing out;
  for (const auto& e : entries.value()) out.emplace_back(e.name, e.is_dir);
  return out;
}

// The operating system returns folder entries in no fixed order, so real folders are compared
// sorted. Archive listings have a defined order and are compared as they are.
Listing sorted(Listing l) {
  std::sort(l.begin(), l.end());
  return l;
}

class VfsReal : public ::testing::Test {
 protected:
  // A mount left by another test could otherwise claim a path used here.
  void SetUp() override { vfs::reset_mounts(); }
  ruvo_testing::TempDir tmp;
};

TEST_F(VfsReal, ReadsFilesAndTheTargetsOfLinks) {
  // The explicit length keeps the NUL byte in the string; reading must not stop at it.
  write_file(tmp / "a.cfg", std::string("a\0b", 3));
  write_file(tmp / "empty", "");
  fs::create_symlink(tmp / "a.cfg", tmp / "link");
  EXPECT_EQ(vfs::read(tmp / "a.cfg").value(), std::string("a\0b", 3));
  EXPECT_EQ(vfs::read(tmp / "empty").value(), "");
  EXPECT_EQ(vfs::read(tmp / "link").value(), std::string("a\0b", 3));
  // Measured as empty, yet it has content: what is there past the measured size is read too.
  EXPECT_TRUE(vfs::read("/proc/self/status").value().starts_with("Name:"));
}

// A folder, a pipe and a device all exist, yet have no content to read as a file. They fail as
// invalid input with the path in the message, so they can be told apart from a missing file.
TEST_F(VfsReal, RefusesWhatIsNoRegularFileWithoutOpeningIt) {
  fs::create_directory(tmp / "dir");
  // Opening a pipe for reading would wait for a writer and hang this test.
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  for (const fs::path& p : {tmp / "dir", tmp / "pipe", fs::path("/dev/null")}) {
    auto got = vfs::read(p);
    ASSERT_FALSE(got) << p;
    EXPECT_EQ(got.error().message, p.string() + ": not a regular file");
    EXPECT_EQ(got.error().kind, ErrorKind::InvalidInput);
  }
}

// Here the error carries errno and a message without the path, so a caller that wants the path
// shown has to add it.
TEST_F(VfsReal, OperatingSystemErrorsPassThroughUnchanged) {
  write_file(tmp / "file", "x");
  fs::create_symlink(tmp / "gone", tmp / "dangling");
  // The dangling link itself exists; the error is about its missing target.
  for (const fs::path& p : {tmp / "missing", tmp / "dangling"}) {
    auto got = vfs::read(p);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(got.error().os_errno, ENOENT);
    EXPECT_EQ(got.error().message.find(p.string()), std::string::npos);
  }
  // A regular file stands where a folder is needed, which gives ENOTDIR and not ENOENT.
  auto below_file = vfs::read(tmp / "file" / "x");
  ASSERT_FALSE(below_file);
  EXPECT_EQ(below_file.error().os_errno, ENOTDIR);
}

// The limit is inclusive: a file of exactly kMaxFileSize bytes is read whole, and one byte more is
// refused with its size in the message.
TEST_F(VfsReal, ReadsTwoGibibytesAndRefusesOneByteMore) {
  const fs::path at_limit = tmp / "limit";
  const fs::path over = tmp / "over";
  {
    const int fd = ::open(at_limit.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // One byte at offset kMaxFileSize - 1 makes the file exactly kMaxFileSize long without writing
    // the bytes before it, which read as zeros.
    ASSERT_EQ(::pwrite(fd, "z", 1, static_cast<off_t>(vfs::kMaxFileSize - 1)), 1);
    ::close(fd);
  }
  write_file(over, "");
  fs::resize_file(over, vfs::kMaxFileSize + 1);

  auto refused = vfs::read(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, over.string() + ": too large (2147483649 bytes)");
  EXPECT_EQ(refused.error().kind, ErrorKind::InvalidData);
  fs::remove(over);

  auto whole = vfs::read(at_limit);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), vfs::kMaxFileSize);
  // The only non-zero byte is the last one, so this shows that the read reached the end and did
  // not merely allocate the right size.
  EXPECT_EQ(whole->back(), 'z');
}

TEST_F(VfsReal, PathTestsFollowLinks) {
  write_file(tmp / "file", "12345");
  fs::create_directory(tmp / "dir");
  fs::create_symlink(tmp / "dir", tmp / "dirlink");
  fs::create_symlink(tmp / "file", tmp / "filelink");
  fs::create_symlink(tmp / "gone", tmp / "dangling");
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    bool exists, is_file, is_dir;
    // Has a value for regular files only, reached directly or through a link.
    std::optional<std::uint64_t> size;
  };
  // The pipe exists but is neither file nor folder, so exists() must not be taken to mean one of
  // the two. The dangling link counts as missing.
  const std::vector<Case> cases = {
      {"file", true, true, false, 5},     {"filelink", true, true, false, 5},    {"dir", true, false, true, {}},
      {"dirlink", true, false, true, {}}, {"dangling", false, false, false, {}}, {"missing", false, false, false, {}},
      {"pipe", true, false, false, {}},
  };
  for (const Case& c : cases) {
    const fs::path p = tmp / c.name;
    EXPECT_EQ(vfs::exists(p), c.exists) << c.name;
    EXPECT_EQ(vfs::is_file(p), c.is_file) << c.name;
    EXPECT_EQ(vfs::is_dir(p), c.is_dir) << c.name;
    EXPECT_EQ(vfs::file_size(p), c.size) << c.name;
  }
}

// A link to a folder is flagged as a folder. A dangling link is still listed, as a non-folder,
// although exists() denies it.
TEST_F(VfsReal, ListsEntriesWithFolderFlagsFromTheirOwnType) {
  const fs::path d = tmp / "d";
  write_file(d / "file", "x");
  write_file(d / ".hidden", "x");
  fs::create_directory(d / "sub");
  fs::create_directory(tmp / "elsewhere");
  fs::create_symlink(tmp / "elsewhere", d / "dirlink");
  fs::create_symlink(d / "file", d / "filelink");
  fs::create_symlink(tmp / "gone", d / "dangling");
  const std::string odd_name = "caf\xE9";  // not UTF-8: kept as raw bytes
  write_file(d / odd_name, "x");

  EXPECT_EQ(sorted(listed(vfs::list_dir(d))), (Listing{{".hidden", false},
                                                       {"caf\xE9", false},
                                                       {"dangling", false},
                                                       {"dirlink", true},
                                                       {"file", false},
                                                       {"filelink", false},
                                                       {"sub", true}}));
  // The same seven entries, each joined to the folder's path. Sorted, .hidden leads because '.'
  // comes before the letters.
  auto paths = vfs::read_dir_paths(d);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths.size(), 7U);
  EXPECT_EQ(paths.front(), d / ".hidden");

  // For a path that is no folder, list_dir gives no value while read_dir_paths gives an empty
  // vector. Only the former tells a failure from an empty folder.
  for (const fs::path& p : {tmp / "missing", d / "file", d / "dangling"}) {
    EXPECT_FALSE(vfs::list_dir(p)) << p;
    EXPECT_TRUE(vfs::read_dir_paths(p).empty()) << p;
  }
}

// The path keeps its raw byte for file access; only the message text is made valid UTF-8, with
// U+FFFD in place of the byte 0xFF.
TEST_F(VfsReal, MessagesShowUndecodableBytesReplaced) {
  const fs::path odd = tmp / "bad\xFF";
  fs::create_directory(odd);
  auto got = vfs::read(odd);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, tmp.path().string() + "/bad\uFFFD: not a regular file");
}

TEST_F(VfsReal, ReadTextDecodesWhatReadGives) {
  // FF FE marks little-endian UTF-16, so each letter is followed by a zero byte. The mark itself
  // does not appear in the decoded text.
  write_file(tmp / "u16.txt", ruvo_testing::bytes({0xFF, 0xFE, 'h', 0, 'i', 0}));
  EXPECT_EQ(vfs::read_text(tmp / "u16.txt").value(), "hi");
  EXPECT_EQ(vfs::read_text(tmp / "missing").error().kind, ErrorKind::NotFound);
}

// A mounted archive answers every path at or below its mount point alone.
class VfsArchive : public ::testing::Test {
 protected:
  void SetUp() override { vfs::reset_mounts(); }
  // Runs before the member tmp is destroyed, so no mount is left pointing at a deleted zip.
  void TearDown() override { vfs::reset_mounts(); }

  // Writes the zip and mounts it at its own path, so the returned path names both the zip file and
  // the top folder of its content. The check is an EXPECT because ASSERT macros cannot be used in
  // a function that returns a value.
  fs::path mount(const ZipWriter& w, const char* name = "A") {
    const fs::path p = tmp / name;
    w.write(p);
    auto mounted = vfs::mount_zip(p);
    EXPECT_TRUE(mounted) << (mounted ? "" : ruvo_cfg::err(mounted.error()));
    return p;
  }

  ruvo_testing::TempDir tmp;
};

// MyPack is left out of the paths since the content folders sit below it, and members outside that
// prefix, such as readme.txt, cannot be reached.
TEST_F(VfsArchive, ContentBelowThePrefixShowsAsAFolderAtTheZipFile) {
  const fs::path a = mount(ZipWriter()
                               .stored("MyPack/Vehicles/Bus/bus.cfg", "[bus]\r\n")
                               .deflated("MyPack/Sceneryobjects/x.sco", "sco")
                               .stored("readme.txt", "read me"));
  EXPECT_EQ(vfs::read(a / "vehicles/BUS/Bus.CFG").value(), "[bus]\r\n");
  EXPECT_EQ(vfs::read(a / "Sceneryobjects" / "X.sco").value(), "sco");
  EXPECT_FALSE(vfs::exists(a / "readme.txt"));
  EXPECT_FALSE(vfs::exists(a / "MyPack"));
  // Entries come in the order of the archive, not sorted.
  EXPECT_EQ(listed(vfs::list_dir(a)), (Listing{{"Vehicles", true}, {"Sceneryobjects", true}}));

  // The mount point is the archive's top folder, not the zip file.
  EXPECT_TRUE(vfs::exists(a));
  EXPECT_TRUE(vfs::is_dir(a));
  EXPECT_FALSE(vfs::is_file(a));
  EXPECT_EQ(vfs::file_size(a), std::nullopt);
  auto whole = vfs::read(a);
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().kind, ErrorKind::NotFound);
  // Nothing follows "no entry " because the path relative to the mount point is empty.
  EXPECT_EQ(whole.error().message, a.string() + ": no entry ");
}

// No member is unpacked for these tests. That is why the encrypted file exists and has a size of 1
// although reading it fails.
TEST_F(VfsArchive, PathTestsAreIndexLookUps) {
  const fs::path a = mount(ZipWriter()
                               .stored("Vehicles/Bus/bus.cfg", "12345")
                               .folder("Maps/Empty/")
                               .add(ZipMember("Vehicles/secret.cfg", "s").with_flags(ruvo_testing::kZipEncrypted)));
  struct Case {
    const char* rel;
    bool exists, is_file, is_dir;
    std::optional<std::uint64_t> size;
  };
  // Maps/Empty is known only from its own folder record, while Vehicles has none and is derived
  // from the files below it.
  const std::vector<Case> cases = {
      {"vehicles/bus/BUS.cfg", true, true, false, 5},
      {"Vehicles/secret.cfg", true, true, false, 1},
      {"VEHICLES", true, false, true, {}},
      {"maps/empty", true, false, true, {}},
      {"vehicles/nope.cfg", false, false, false, {}},
      {"vehicles/bus/bus.cfg/x", false, false, false, {}},
  };
  for (const Case& c : cases) {
    const fs::path p = a / c.rel;
    EXPECT_EQ(vfs::exists(p), c.exists) << c.rel;
    EXPECT_EQ(vfs::is_file(p), c.is_file) << c.rel;
    EXPECT_EQ(vfs::is_dir(p), c.is_dir) << c.rel;
    EXPECT_EQ(vfs::file_size(p), c.size) << c.rel;
  }
  auto secret = vfs::read(a / "Vehicles/secret.cfg");
  ASSERT_FALSE(secret);
  // The message names the member in lower case, not as the archive spells it.
  EXPECT_EQ(secret.error().message, a.string() + ": vehicles/secret.cfg is encrypted");
}

// Folders that differ only in letter case are merged, and the first spelling wins: Vehicles and
// vehicles show as Vehicles, Bus and bus as Bus.
TEST_F(VfsArchive, ListsFoldersAsRecorded) {
  const fs::path a = mount(ZipWriter()
                               .stored("Vehicles/Bus/bus.cfg", "b")
                               .stored("maps/m.map", "m")
                               .stored("vehicles/Coach/c.cfg", "c")
                               .stored("Vehicles/bus/z.cfg", "z"));
  EXPECT_EQ(listed(vfs::list_dir(a)), (Listing{{"Vehicles", true}, {"maps", true}}));
  EXPECT_EQ(listed(vfs::list_dir(a / "VEHICLES")), (Listing{{"Bus", true}, {"Coach", true}}));
  // The folder part stays as the caller wrote it; only the entry names come from the archive.
  EXPECT_EQ(vfs::read_dir_paths(a / "VEHICLES"), (std::vector<fs::path>{a / "VEHICLES/Bus", a / "VEHICLES/Coach"}));
  EXPECT_FALSE(vfs::list_dir(a / "maps/m.map"));
  EXPECT_TRUE(vfs::read_dir_paths(a / "maps/m.map").empty());
  EXPECT_FALSE(vfs::list_dir(a / "nothing"));
}

// Neither member gets into the index, as both names use "..". The mount point still counts as a
// folder, but listing it gives no value where an empty real folder would give an empty list.
TEST_F(VfsArchive, AnArchiveWithoutIndexedMembersIsAnEmptyUnlistableFolder) {
  const fs::path a = mount(ZipWriter().stored("x/../", "").stored("../up.txt", "u"));
  EXPECT_TRUE(vfs::is_dir(a));
  EXPECT_TRUE(vfs::exists(a));
  EXPECT_FALSE(vfs::list_dir(a));
  EXPECT_TRUE(vfs::read_dir_paths(a).empty());
}

// Paths are matched by whole components: "Ab" begins with the same letter as the mount point "A"
// but is a different folder, so its file is read from disk.
TEST_F(VfsArchive, ClaimsOnlyPathsAtOrBelowTheMountPoint) {
  const fs::path a = mount(ZipWriter().stored("x.txt", "in zip"));
  write_file(tmp / "Ab" / "x.txt", "real");
  write_file(tmp / "x.txt", "real");
  EXPECT_EQ(vfs::read(tmp / "Ab" / "x.txt").value(), "real");
  EXPECT_EQ(vfs::read(tmp / "x.txt").value(), "real");
  EXPECT_EQ(vfs::read(a / "X.TXT").value(), "in zip");
  // Letter case of the mount point itself matters: it is an ordinary path.
  EXPECT_FALSE(vfs::exists(tmp / "a" / "x.txt"));
}

}  // namespace
