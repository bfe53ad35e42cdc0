/*
 * Checks how an install source is examined before anything is unpacked: the archive kind is picked
 * from a path, a folder or zip is listed into entries, and an archive name is turned into a path
 * below a staging folder. The listing tests build real files, links or zips in a temporary folder,
 * run a lister with a Job and compare the result with what was put in. The Job carries control one
 * way and progress the other: a test sets its cancel flag before the call and reads the file
 * counts from its snapshot afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ruvo_launcher_lib/install/source.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;
namespace source = ruvo_launcher_lib::install::source;
using install::ArchiveKind;
using install::InstallMode;
using install::Job;
using ruvo_testing::write_file;
using ruvo_testing::ZipMember;
using ruvo_testing::ZipWriter;

Job job_for(const fs::path& p) { return Job(p, 1, InstallMode::Extract, false); }

std::vector<std::string> names_of(const std::vector<install::Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// Content plays no part: the files are empty, so path and file type decide. The last extension
// counts, in any letter case, which leaves x.tar.gz without a kind. x.zip is a folder and
// missing.zip does not exist, so a matching name alone is not enough, while a link to a regular
// file is accepted.
TEST(ArchiveKind, ByTheExtensionOfARegularFile) {
  ruvo_testing::TempDir dir;
  write_file(dir / "Mod.ZIP", "");
  write_file(dir / "pack.7Z", "");
  write_file(dir / "x.RaR", "");
  write_file(dir / "x.tar.gz", "");
  write_file(dir / "noext", "");
  fs::create_directories(dir / "x.zip");
  fs::create_symlink(dir / "pack.7Z", dir / "link.7z");
  EXPECT_EQ(source::archive_kind(dir / "Mod.ZIP"), ArchiveKind::Zip);
  EXPECT_EQ(source::archive_kind(dir / "pack.7Z"), ArchiveKind::SevenZ);
  EXPECT_EQ(source::archive_kind(dir / "x.RaR"), ArchiveKind::Rar);
  EXPECT_EQ(source::archive_kind(dir / "link.7z"), ArchiveKind::SevenZ);
  for (const char* none : {"x.zip", "x.tar.gz", "noext", "missing.zip"}) {
    EXPECT_FALSE(source::archive_kind(dir / none).has_value()) << none;
  }
}

TEST(ListFolder, SortedCleanNamesWithoutClutterOrLinks) {
  ruvo_testing::TempDir dir;
  const fs::path root = dir / "mod";
  write_file(root / "B.txt", "bb");
  write_file(root / "a.txt", "a");
  write_file(root / "sub" / "c.txt", "ccc");
  write_file(root / "__MACOSX" / "sub" / "c.txt", "junk");
  write_file(root / ".DS_Store", "junk");
  write_file(root / "._x", "junk");
  write_file(root / "bad:name.txt", "refused");
  write_file(dir / "outside" / "secret.txt", "secret");
  fs::create_directory_symlink(dir / "outside", root / "linked");
  fs::create_symlink(dir / "outside" / "secret.txt", root / "secret.txt");
  Job job = job_for(root);
  const auto listed = source::list_folder(root, job);
  ASSERT_TRUE(listed) << listed.error().text();
  // Names are compared byte by byte, so the capital B sorts before the small a.
  EXPECT_EQ(names_of(listed->entries), (std::vector<std::string>{"B.txt", "a.txt", "sub/c.txt"}));
  ASSERT_EQ(listed->paths.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(listed->entries[i].index, i);
  // paths runs parallel to entries: the same position gives the clean name in one and the file on
  // disk in the other.
  EXPECT_EQ(listed->paths[2], root / "sub" / "c.txt");
  EXPECT_EQ(listed->entries[2].size, 3U);
  // This is bad:name.txt. The clutter and the two links are dropped without being counted as
  // refused.
  EXPECT_EQ(listed->refused, 1U);
}

// A folder whose path is longer than the system takes cannot be opened, even
// by root: it stands for a subfolder that cannot be read.
TEST(ListFolder, AnUnreadableSubfolderFailsTheListing) {
  ruvo_testing::TempDir dir;
  const fs::path root = dir / "mod";
  write_file(root / "a.txt", "a");
  const std::string long_name(250, 'd');
  int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  fs::path deep = root;
  fs::path failing;
  // Twenty levels of 251 characters, separator included, make 5020, more than the 4096 of PATH_MAX
  // on Linux. Each level is made relative to the descriptor of the one above, because a call with
  // the full path would fail before the tree is deep enough.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(::mkdirat(at, long_name.c_str(), 0755), 0);
    const int next = ::openat(at, long_name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(at);
    at = next;
    deep /= long_name;
    // Keeps the first path that no longer fits. Its parent still fits, which the error check and
    // the cleanup below both rely on.
    if (failing.empty() && deep.native().size() >= PATH_MAX) failing = deep;
  }
  ::close(at);
  Job job = job_for(root);
  const auto listed = source::list_folder(root, job);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().message, "reading " + failing.string());
  // Lift the part the path alone cannot reach up to the root, then remove all.
  const int parent = ::open(failing.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::renameat(parent, long_name.c_str(), top, "short"), 0);
  ::close(parent);
  ::close(top);
  fs::remove_all(root);
}

TEST(ListFolder, ACancelledJobListsNothing) {
  ruvo_testing::TempDir dir;
  write_file(dir / "mod" / "a.txt", "a");
  Job job = job_for(dir / "mod");
  job.cancel = true;
  const auto listed = source::list_folder(dir / "mod", job);
  ASSERT_FALSE(listed);
  EXPECT_TRUE(install::Cancelled::is(listed.error()));
  EXPECT_EQ(listed.error().message, "cancelled");
}

struct ZipCase {
  ruvo_testing::TempDir dir;
  // Each call writes the same mod.zip again, so a test that needs two archives must be done with
  // the first before it opens the second.
  std::shared_ptr<const ruvo_cfg::vfs::ZipArchive> open(const ZipWriter& w) {
    w.write(dir / "mod.zip");
    auto zip = ruvo_cfg::vfs::ZipArchive::open(dir / "mod.zip");
    EXPECT_TRUE(zip) << zip.error().text();
    return *zip;
  }
};

TEST(ListZip, ProblemsInTheirOrder) {
  ZipCase c;
  ZipWriter w;
  w.folder("Vehicles/");
  for (int i = 0; i < 3; ++i) {
    w.add(ZipMember("Vehicles/e" + std::to_string(i) + ".cfg", "x").with_flags(ruvo_testing::kZipEncrypted));
  }
  w.add(ZipMember("Vehicles/m14.cfg", "packed").with_method(14));
  w.add(ZipMember("Vehicles/m12.cfg", "packed").with_method(12));
  w.stored("Vehicles/plain.cfg", "plain");
  w.stored("__MACOSX/._plain.cfg", "junk");
  w.symlink("Vehicles/link", "/etc/passwd");
  for (const char* bad : {"../x", "/x", "C:/x", "a\\..\\..\\x"}) w.stored(bad, "bad");
  Job job = job_for(c.dir / "mod.zip");
  const auto listed = source::list_zip(*c.open(w), job);
  ASSERT_TRUE(listed) << listed.error().text();
  // Encrypted files and files with an unknown packing method stay in the list; they are reported
  // as problems besides. The folder, the clutter, the link and the refused names are left out.
  EXPECT_EQ(names_of(listed->entries),
            (std::vector<std::string>{"Vehicles/e0.cfg", "Vehicles/e1.cfg", "Vehicles/e2.cfg", "Vehicles/m14.cfg",
                                      "Vehicles/m12.cfg", "Vehicles/plain.cfg"}));
  // The index is the position in the zip, not in this list: the folder takes 0, the encrypted
  // files 1 to 3, m14 and m12 take 4 and 5, so plain.cfg is 6 although it stands at place 5.
  EXPECT_EQ(listed->entries[5].index, 6U);
  EXPECT_EQ(listed->entries[5].size, 5U);
  // Encryption comes first, then one line per packing method by rising number, although 14 was
  // added before 12, and the refused names last.
  EXPECT_EQ(listed->problems,
            (std::vector<std::string>{
                "password-protected files in the archive: 3 - unpack it with the password first and install the "
                "folder",
                "files packed with Unsupported(12), which the launcher cannot unpack: 1 - unpack the archive with the "
                "system's tool and install the folder",
                "files packed with Unsupported(14), which the launcher cannot unpack: 1 - unpack the archive with the "
                "system's tool and install the folder",
                "file names refused because they point outside the archive: 4"}));
  const auto p = job.snapshot();
  // Every member of the zip counts, listed or not: 1 folder, 3 encrypted, 2 methods, 1 plain, 1
  // clutter, 1 link and 4 refused names make 13.
  EXPECT_EQ(p.files_total, 13U);
  EXPECT_EQ(p.files_done, 0U);
}

TEST(ListZip, FoldersOnlyAndCancelledBeforeTheFirstEntry) {
  ZipCase c;
  ZipWriter folders;
  // The second folder is written with backslashes and must still be taken for a folder, not for a
  // file with an odd name.
  folders.folder("Vehicles/").folder("Vehicles\\Bus\\");
  Job job = job_for(c.dir / "mod.zip");
  const auto listed = source::list_zip(*c.open(folders), job);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->entries.empty());
  EXPECT_TRUE(listed->problems.empty());
  EXPECT_EQ(job.snapshot().files_total, 2U);

  ZipWriter many;
  for (int i = 0; i < 1000; ++i) many.stored("Vehicles/f" + std::to_string(i), "x");
  Job cancelled = job_for(c.dir / "mod.zip");
  cancelled.cancel = true;
  const auto stopped = source::list_zip(*c.open(many), cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(install::Cancelled::is(stopped.error()));
  EXPECT_EQ(cancelled.snapshot().files_done, 0U);
}

TEST(StagedTarget, InsideTheTargetOrNone) {
  // Backslashes become separators and "." parts vanish. The refused names climb out, start at the
  // root, use a Windows device name, are empty or hold a colon.
  EXPECT_EQ(source::staged_target("/t", "a\\b/./c"), fs::path("/t/a/b/c"));
  for (const char* refused : {"../x", "/x", "a/CON", "", "x:y"}) {
    EXPECT_FALSE(source::staged_target("/t", refused).has_value()) << refused;
  }
}

}  // namespace
