#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_testing/fixtures.hpp"

using namespace ruvo_launcher_lib;
namespace fs = std::filesystem;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

TEST(AtomicFile, AbsentAndUnreadableStayApart) {
  ruvo_testing::TempDir dir;
  // A link to nothing is a file still to be made, as a missing one is.
  fs::create_symlink(dir / "gone.cfg", dir / "dangling.cfg");
  for (const char* name : {"missing.cfg", "dangling.cfg"}) {
    auto missing = read_if_present(dir / name);
    ASSERT_TRUE(missing) << name;
    EXPECT_FALSE(*missing) << name;
  }

  write_file(dir / "file.cfg", "a=1\n");
  EXPECT_EQ(**read_if_present(dir / "file.cfg"), "a=1\n");

  // Something is there, so it must not pass for "no file".
  write_file(dir / "folder.cfg" / "inside", "");
  write_file(dir / "plain", "");
  fs::create_symlink("loop.cfg", dir / "loop.cfg");
  for (const char* name : {"folder.cfg", "plain/below.cfg", "loop.cfg"}) {
    EXPECT_FALSE(read_if_present(dir / name)) << name;
  }
}

// A state file kept elsewhere through links is replaced where it lies, with its
// permissions; the links stay links, and a dangling one gets its file.
TEST(AtomicFile, ALinkedFileIsReplacedAtItsTargetWithItsMode) {
  ruvo_testing::TempDir dir;
  write_file(dir / "real" / "private.cfg", "old");
  fs::permissions(dir / "real" / "private.cfg", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real/private.cfg", dir / "middle.cfg");
  fs::create_symlink(dir / "middle.cfg", dir / "state.cfg");
  ASSERT_TRUE(write_replacing(dir / "state.cfg", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "state.cfg"));
  EXPECT_TRUE(fs::is_symlink(dir / "middle.cfg"));
  EXPECT_EQ(read_file(dir / "real" / "private.cfg"), "new");
  EXPECT_EQ(fs::status(dir / "real" / "private.cfg").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  std::size_t beside = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "real")) ++beside;
  EXPECT_EQ(beside, 1U) << "no temporary file is left";

  fs::create_symlink("real/made.cfg", dir / "dangling.cfg");
  ASSERT_TRUE(write_replacing(dir / "dangling.cfg", "first"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.cfg"));
  EXPECT_EQ(read_file(dir / "real" / "made.cfg"), "first");

  fs::create_symlink("loop.cfg", dir / "loop.cfg");
  EXPECT_FALSE(write_replacing(dir / "loop.cfg", "never"));
  EXPECT_TRUE(fs::is_symlink(dir / "loop.cfg"));
}

// Temporaries whose writer has ended, or that are older than an hour, go; a
// live writer's, and files that are no temporary of ours, stay.
TEST(AtomicFile, StaleTemporariesAreRemoved) {
  ruvo_testing::TempDir dir;
  const std::string self = std::to_string(::getpid());
  const std::vector<std::string> gone = {".settings.cfg.2147483647-0.tmp", ".a.json.99999999999-3.tmp",
                                         "bus.2147483646-1.part.glb", "keyboard.cfg.2147483645.tmp",
                                         "depot.json.2147483647.ThreadId1.0.tmp"};
  const std::vector<std::string> kept = {".settings.cfg." + self + "-0.tmp", "settings.cfg", "notes.tmp",
                                         "Night-0541574b.json.tmp", ".x.12-ab.tmp",
                                         "depot.json." + self + ".ThreadId2.2147483647.tmp"};
  for (const auto& name : gone) write_file(dir / name, "x");
  for (const auto& name : kept) write_file(dir / name, "x");
  // A leftover of an earlier version has no writer in its name: only its age counts.
  write_file(dir / "Old-00000000.json.tmp", "x");
  fs::last_write_time(dir / "Old-00000000.json.tmp", fs::file_time_type::clock::now() - std::chrono::hours(2));
  auto removed = remove_stale_temporaries(dir.path());
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> expected = gone;
  expected.push_back("Old-00000000.json.tmp");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;

  // In a shared folder, only the temporaries of the named file.
  write_file(dir / ".other.2147483647-0.tmp", "x");
  write_file(dir / "..kelvara-root.2147483647-0.tmp", "x");
  EXPECT_EQ(remove_stale_temporaries(dir.path(), ".kelvara-root"), std::vector<std::string>{"..kelvara-root.2147483647-0.tmp"});
  EXPECT_TRUE(fs::exists(dir / ".other.2147483647-0.tmp"));
}

TEST(AtomicFile, AnExclusiveTemporaryFileIsNeverShared) {
  ruvo_testing::TempDir dir;
  const fs::path target = dir / "out.json";
  const fs::path temporary = dir / ".out.tmp";
  write_file(target, "old");
  write_file(temporary, "someone else's");

  EXPECT_FALSE(write_through(temporary, target, "new", /*exclusive=*/true));
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(read_file(temporary), "someone else's");

  // A leftover of our own is replaced when the caller allows it.
  ASSERT_TRUE(write_through(temporary, target, "new", /*exclusive=*/false));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::exists(temporary));

  // A link where the temporary file belongs is never written through.
  write_file(dir / "elsewhere", "keep");
  fs::create_symlink(dir / "elsewhere", temporary);
  EXPECT_FALSE(write_through(temporary, target, "newer", /*exclusive=*/false));
  EXPECT_EQ(read_file(dir / "elsewhere"), "keep");
  EXPECT_EQ(read_file(target), "new");
}

TEST(AtomicFile, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  ruvo_testing::TempDir dir;
  write_file(dir / "taken" / "x", "");
  EXPECT_FALSE(write_replacing(dir / "taken", "text"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1U);
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
}
