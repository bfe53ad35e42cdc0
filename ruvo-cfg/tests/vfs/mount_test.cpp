/*
 * Checks zip archives mounted in place of folders: how paths are mapped to entries, what the mount
 * table holds, and what happens when the archive changes on disk. Mounting claims the archive's
 * path and what lies below it, and the claim outlasts the file itself. Lookups notice a changed
 * archive and read its index anew, without another mount call. The table is shared by the whole
 * process, so the fixture empties it before and after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace vfs = ruvo_cfg::vfs;
using ruvo_cfg::ErrorKind;
using ruvo_testing::ZipWriter;

class Mounts : public ::testing::Test {
 protected:
  void SetUp() override { vfs::reset_mounts(); }
  void TearDown() override { vfs::reset_mounts(); }

  // Uses EXPECT because ASSERT returns without a value and cannot be used here; the path is
  // returned even when mounting failed.
  fs::path mounted(const ZipWriter& w, const char* name = "A") {
    const fs::path p = tmp / name;
    w.write(p);
    auto m = vfs::mount_zip(p);
    EXPECT_TRUE(m) << (m ? "" : ruvo_cfg::err(m.error()));
    return p;
  }

  // Puts a new file in the archive's place, as a copy tool that renames would.
  void replace(const fs::path& p, const ZipWriter& w) {
    // The new file lies in the same folder, so the rename stays on one file system and swaps the
    // archive in one step, with no moment at which the path is missing.
    const fs::path fresh = p.string() + ".new";
    w.write(fresh);
    fs::rename(fresh, p);
  }

  ruvo_testing::TempDir tmp;
};

TEST_F(Mounts, LocateReadsTheRestOfThePathAsWindowsWould) {
  const fs::path a = mounted(ZipWriter().stored("x", "x"));
  struct Case {
    std::string rest;
    std::string entry;
  };
  // Entry names are folded to lower case, beyond ASCII too. ".." is resolved within the archive
  // and stops at its top, so "../../x" is x. Only the last component loses all trailing dots and
  // blanks; "Folder.." before a slash loses one dot.
  const std::vector<Case> cases = {
      {"", ""},
      {"/", ""},
      {"Folder/Name. ", "folder/name"},
      {"Folder./Name", "folder/name"},
      {"Folder../x", "folder./x"},
      {"./x/../y", "y"},
      {"../../x", "x"},
      {"x/..", ""},
      {"ÜNÏ/Ä.cfg", "ünï/ä.cfg"},
      {"bad\xFF", "bad\uFFFD"},
  };
  for (const Case& c : cases) {
    // Joined as strings because the path operator / would let a rest that begins with a slash
    // replace the whole path.
    const fs::path p = c.rest.empty() ? a : fs::path(a.string() + "/" + c.rest);
    const auto at = vfs::locate(p);
    ASSERT_TRUE(at) << c.rest;
    EXPECT_EQ(at->entry, c.entry) << c.rest;
    EXPECT_EQ(at->mount_point, a);
  }
}

TEST_F(Mounts, ClaimWholeComponentsWithTheirLetterCase) {
  const fs::path a = mounted(ZipWriter().stored("x", "x"));
  // "AB" shares only its first letter with the mount, and "a" differs in case: the mount point is
  // matched exactly, unlike the entries inside it.
  for (const fs::path& p : {tmp / "AB" / "x", tmp / "a" / "x", tmp.path(), tmp / "other"}) {
    EXPECT_FALSE(vfs::locate(p)) << p;
    EXPECT_FALSE(vfs::archive_of(p)) << p;
  }
  EXPECT_EQ(vfs::archive_of(a / "deep/er"), a);
}

TEST_F(Mounts, MountingAPathAgainAnswersTheMountedArchive) {
  const fs::path a = mounted(ZipWriter().stored("x", "x"));
  const fs::path same_components = tmp.path().string() + "//A";
  // A second mount answers with the path as first mounted, not as now spelled, and adds no entry.
  EXPECT_EQ(vfs::mount_zip(same_components).value(), a);
  EXPECT_EQ(vfs::mount_zip(a).value(), a);
  EXPECT_EQ(vfs::mounts().size(), 1U);
}

TEST_F(Mounts, AFailedMountLeavesTheTableAsItWas) {
  ruvo_testing::write_file(tmp / "A", "not a zip, and long enough to search");
  auto m = vfs::mount_zip(tmp / "A");
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message, (tmp / "A").string() + ": not a zip archive");
  EXPECT_TRUE(vfs::mounts().empty());
  EXPECT_FALSE(vfs::locate(tmp / "A"));
  // A pipe is measured, not waited on.
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  // Opening a pipe for reading would block until a writer came, and the test would hang.
  EXPECT_FALSE(vfs::mount_zip(tmp / "pipe"));
}

TEST_F(Mounts, AnArchiveReplacedOnDiskIsNeverAnsweredFromItsOldIndex) {
  const fs::path a = mounted(ZipWriter().stored("x.txt", "one"));
  EXPECT_EQ(vfs::read(a / "x.txt").value(), "one");
  // Kept to show below that a reload puts a different object in the table.
  const auto first = vfs::mounts().at(0);

  replace(a, ZipWriter().stored("x.txt", "two").stored("y.txt", "y"));
  EXPECT_EQ(vfs::read(a / "x.txt").value(), "two");
  EXPECT_TRUE(vfs::is_file(a / "y.txt"));
  ASSERT_EQ(vfs::mounts().size(), 1U);
  EXPECT_NE(vfs::mounts()[0], first);

  // The inode alone would not reveal this change, unlike the rename above.
  ZipWriter().stored("x.txt", "three!").write(a);  // rewritten in place: same inode
  EXPECT_EQ(vfs::read(a / "x.txt").value(), "three!");
  EXPECT_FALSE(vfs::exists(a / "y.txt"));

  // Gone, then a real folder in its place: the mount still claims the paths,
  // and nothing is there.
  fs::remove(a);
  ruvo_testing::write_file(a / "x.txt", "real");
  EXPECT_FALSE(vfs::exists(a / "x.txt"));
  EXPECT_FALSE(vfs::is_dir(a));
  EXPECT_FALSE(vfs::list_dir(a));
  auto got = vfs::read(a / "x.txt");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, ErrorKind::NotFound);
  // The outer message names the entry asked for, the cause says why the archive could not be read.
  EXPECT_EQ(ruvo_cfg::err(got.error()), a.string() + ": no entry x.txt: " + a.string() + ": not a zip archive");
  EXPECT_EQ(vfs::archive_of(a / "x.txt"), a);
  // The table lists no archive now, although the line above shows that its path is still claimed.
  EXPECT_TRUE(vfs::mounts().empty());
  EXPECT_FALSE(vfs::mount_zip(a));

  fs::remove_all(a);
  // With the folder gone as well, the cause changes from a wrong format to a missing file.
  EXPECT_EQ(vfs::read(a / "x.txt").error().cause->os_errno, ENOENT);

  ZipWriter().stored("x.txt", "four").write(a);
  // Mounting works again once a valid archive is back, and it revives the old claim instead of
  // adding a second one.
  EXPECT_EQ(vfs::mount_zip(a).value(), a);
  EXPECT_EQ(vfs::read(a / "x.txt").value(), "four");
  EXPECT_EQ(vfs::mounts().size(), 1U);
}

TEST_F(Mounts, LookUpsGoOnWhileArchivesAreMountedAndReplaced) {
  const fs::path a = mounted(ZipWriter().stored("x.txt", "one"));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        auto got = vfs::read(a / "X.TXT");
        // A failed read counts as wrong too: a replacement must never show as a missing entry,
        // only as the old or the new content.
        if (!got || (*got != "one" && *got != "two")) ++wrong;
      }
    });
  }
  for (int i = 0; i < 10; ++i) {
    // The content alternates between the two values the readers accept, and the pad entry gives
    // each archive a different index.
    replace(a, ZipWriter().stored("x.txt", i % 2 == 0 ? "two" : "one").stored("pad" + std::to_string(i), ""));
    const std::string name = "B" + std::to_string(i);
    ZipWriter().stored("y.txt", "y").write(tmp / name);
    // Grows the table while the readers use it. EXPECT lets the loop go on; an early return would
    // destroy threads that are still running, which ends the program.
    EXPECT_TRUE(vfs::mount_zip(tmp / name));
  }
  stop = true;
  // All readers must have finished before the count is final.
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  // The archive A plus the ten mounted in the loop; replacing A added none.
  EXPECT_EQ(vfs::mounts().size(), 11U);
}

}  // namespace
