/*
 * Puts staged mod files into a content folder on real disk trees and checks what is left
 * afterwards. case_path turns a requested path into the spelling already on disk, move_into moves
 * or merges a staged tree using those spellings, and note_installed keeps a text record of the
 * paths an archive brought in. Each test builds its own temporary tree, so the tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ruvo_launcher_lib/install/placing.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

TEST(CasePath, ExistingSpellingsWin) {
  ruvo_testing::TempDir dir;
  fs::create_directories(dir / "vehicles" / "Metroliner" / "Texture");
  // Only "vehicles" is on disk, so that part takes the existing spelling, while "Bus" and "x.cfg"
  // match nothing and stay as requested.
  EXPECT_EQ(install::case_path(dir.path(), "Vehicles/Bus/x.cfg"), dir / "vehicles" / "Bus" / "x.cfg");
  EXPECT_EQ(install::case_path(dir.path(), "VEHICLES/metroliner/texture/a.dds"),
            dir / "vehicles" / "Metroliner" / "Texture" / "a.dds");
  // Empty parts are dropped. Were the leading slashes kept, the result would be an absolute path
  // outside the folder.
  EXPECT_EQ(install::case_path(dir.path(), "//maps//m"), dir / "maps" / "m");
}

TEST(MoveInto, ANewDestinationTakesTheWholeFolder) {
  ruvo_testing::TempDir dir;
  write_file(dir / "stage" / "Bus" / "bus.cfg", "cfg");
  // Neither "content" nor "Vehicles" exists yet, so the move has to create the missing parents
  // itself.
  const auto moved = install::move_into(dir / "stage" / "Bus", dir / "content" / "Vehicles" / "Bus");
  ASSERT_TRUE(moved) << moved.error().text();
  EXPECT_EQ(*moved, 0U);
  EXPECT_EQ(read_file(dir / "content" / "Vehicles" / "Bus" / "bus.cfg"), "cfg");
  EXPECT_FALSE(fs::exists(dir / "stage" / "Bus"));
}

TEST(MoveInto, MergesAndReplacesInTheExistingSpelling) {
  ruvo_testing::TempDir dir;
  write_file(dir / "content" / "Texture" / "A.dds", "old");
  write_file(dir / "content" / "Texture" / "keep.dds", "keep");
  write_file(dir / "stage" / "texture" / "a.dds", "new");
  write_file(dir / "stage" / "texture" / "b.dds", "b");
  const auto moved = install::move_into(dir / "stage", dir / "content");
  ASSERT_TRUE(moved) << moved.error().text();
  // Two files arrive, but only A.dds overwrites something: the value counts replaced files, not
  // moved ones. That is also why a move to a new destination gives 0.
  EXPECT_EQ(*moved, 1U);
  EXPECT_EQ(read_file(dir / "content" / "Texture" / "A.dds"), "new");
  EXPECT_EQ(read_file(dir / "content" / "Texture" / "b.dds"), "b");
  EXPECT_EQ(read_file(dir / "content" / "Texture" / "keep.dds"), "keep");
  // On a case-sensitive file system a second folder "texture" could stand beside "Texture"; the
  // merge must not make one.
  EXPECT_FALSE(fs::exists(dir / "content" / "texture"));
}

// The two clashes end differently: a folder in the place of a file refuses the move, while a file
// in the place of a folder gives way to it.
TEST(MoveInto, FoldersAndFilesInEachOthersPlace) {
  ruvo_testing::TempDir dir;
  fs::create_directories(dir / "content" / "x.cfg");
  write_file(dir / "stage" / "x.cfg", "file");
  const auto refused = install::move_into(dir / "stage", dir / "content");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, (dir / "content" / "x.cfg").string() +
                                         " is a folder; the mod's file of that name was not installed over it");

  ruvo_testing::TempDir other;
  write_file(other / "content" / "Sounds", "a file");
  write_file(other / "stage" / "Sounds" / "horn.wav", "horn");
  const auto merged = install::move_into(other / "stage", other / "content");
  ASSERT_TRUE(merged) << merged.error().text();
  EXPECT_EQ(read_file(other / "content" / "Sounds" / "horn.wav"), "horn");
}

TEST(MoveInto, NeverWritesThroughALink) {
  ruvo_testing::TempDir dir;
  write_file(dir / "victim" / "x.cfg", "victim");
  const std::string before = ruvo_testing::tree_snapshot(dir / "victim");
  fs::create_directories(dir / "content");
  // Both links lead to the victim folder, one through a folder and one straight to a file.
  // Following either would change victim/x.cfg, so each link has to be replaced by a real folder
  // or file.
  fs::create_directory_symlink(dir / "victim", dir / "content" / "Vehicles");
  fs::create_symlink(dir / "victim" / "x.cfg", dir / "content" / "y.cfg");
  write_file(dir / "stage" / "Vehicles" / "x.cfg", "mod");
  write_file(dir / "stage" / "y.cfg", "mod");
  fs::create_symlink(dir / "victim", dir / "stage" / "link-in-mod");
  const auto moved = install::move_into(dir / "stage", dir / "content");
  ASSERT_TRUE(moved) << moved.error().text();
  EXPECT_EQ(ruvo_testing::tree_snapshot(dir / "victim"), before);
  EXPECT_FALSE(fs::is_symlink(dir / "content" / "Vehicles"));
  EXPECT_EQ(read_file(dir / "content" / "Vehicles" / "x.cfg"), "mod");
  EXPECT_FALSE(fs::is_symlink(dir / "content" / "y.cfg"));
  EXPECT_EQ(read_file(dir / "content" / "y.cfg"), "mod");
  // symlink_status looks at the link itself. A plain exists would follow it, and a dangling link
  // would then pass as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "content" / "link-in-mod")));
}

TEST(InstallNotes, RecordsEachPathOnceWhileItExists) {
  ruvo_testing::TempDir dir;
  const fs::path content = dir.path();
  const fs::path record = content / "Mods" / ".installed-records" / "Bus.zip.txt";
  write_file(content / "Vehicles" / "Bus" / "a.cfg", "a");
  write_file(content / "Vehicles" / "Bus" / "b.cfg", "b");
  install::note_installed(content, "Bus.zip", {"Vehicles/Bus/a.cfg", "Vehicles/Bus/b.cfg"});
  // A path holding a line feed would read back as two paths, one of them
  // "Vehicles", and one with a blank at an end as another path: neither is
  // ever written.
  install::note_installed(content, "Bus.zip",
                          {"Vehicles/Bus/b.cfg", "/etc/passwd", "../x", "Vehicles/Bus/x\nVehicles", "Vehicles/\r",
                           " Vehicles/Bus/a.cfg"});
  // The second call adds nothing: b.cfg is already listed and the other paths are refused one by
  // one, without losing the earlier entries.
  EXPECT_EQ(read_file(record), "Vehicles/Bus/a.cfg\nVehicles/Bus/b.cfg\n");

  fs::remove(content / "Vehicles" / "Bus" / "a.cfg");
  // Even an empty list rewrites the record, dropping paths that are no longer on disk.
  install::note_installed(content, "Bus.zip", {});
  EXPECT_EQ(read_file(record), "Vehicles/Bus/b.cfg\n");

  fs::remove(content / "Vehicles" / "Bus" / "b.cfg");
  install::note_installed(content, "Bus.zip", {});
  EXPECT_FALSE(fs::exists(record));
  // The record is replaced whole: no temporary file stays beside it.
  EXPECT_TRUE(fs::is_empty(record.parent_path()));

  // Joined unchecked, this name would leave the records folder and end up as Mods/evil.txt, the
  // path looked at next.
  install::note_installed(content, "../evil", {"Vehicles/Bus"});
  EXPECT_FALSE(fs::exists(content / "Mods" / "evil.txt"));
}

}  // namespace
