#include <gtest/gtest.h>

#include <filesystem>

#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_testing/fixtures.hpp"

using namespace ruvo_launcher_lib;
namespace fs = std::filesystem;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

TEST(AtomicFile, AbsentAndUnreadableStayApart) {
  ruvo_testing::TempDir dir;
  auto missing = read_if_present(dir / "missing.cfg");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  write_file(dir / "file.cfg", "a=1\n");
  EXPECT_EQ(**read_if_present(dir / "file.cfg"), "a=1\n");

  // Something is there, so it must not pass for "no file".
  write_file(dir / "folder.cfg" / "inside", "");
  fs::create_symlink(dir / "gone.cfg", dir / "dangling.cfg");
  write_file(dir / "plain", "");
  for (const char* name : {"folder.cfg", "dangling.cfg", "plain/below.cfg"}) {
    EXPECT_FALSE(read_if_present(dir / name)) << name;
  }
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
