#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ruvo_platform/updater/install.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = ruvo_platform::updater;

TEST(ProgramPath, DropsTheMarksOfAnEarlierUpdate) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"/opt/k/kelvara.old-update", "/opt/k/kelvara"},
      {"/opt/k/kelvara.12.old-update", "/opt/k/kelvara"},
      {"/opt/k/kelvara.old-update.old-update", "/opt/k/kelvara"},
      {"/opt/k/kelvara.3.old-update.2.old-update", "/opt/k/kelvara"},
      {"/opt/k/kelvara (deleted)", "/opt/k/kelvara"},
      {"/opt/k/kelvara.old-update (deleted)", "/opt/k/kelvara"},
      {"/opt/k/kelvara.exe.old-update", "/opt/k/kelvara.exe"},
      {"/opt/k/kelvara.1.2", "/opt/k/kelvara.1.2"},
      {".5.old-update", ".5"},  // the dot that begins the text stays
      {"/opt/k/kelvara", "/opt/k/kelvara"},
  };
  for (const Case& c : cases) EXPECT_EQ(up::program_path(c.in).native(), c.out) << c.in;
  // Unchanged paths come back byte for byte, invalid bytes and all.
  const fs::path odd(std::string("/opt/k\xff/kelvara"));
  EXPECT_EQ(up::program_path(odd).native(), odd.native());
}

TEST(DevelopmentBuild, TargetFoldersAndCMakeBuildTrees) {
  struct Case {
    const char* path;
    bool dev;
  };
  const Case cases[] = {
      {"/home/a/kelvara/target/release/kelvara", true},
      {"/home/a/target/debug/kelvara", true},
      {"C:\\src\\target\\debug\\kelvara.exe", true},
      {"/home/a//target//release/kelvara", true},
      {"/home/a/target/x/release/kelvara", false},
      {"/home/a/release/target/kelvara", false},
      {"/opt/kelvara/kelvara", false},
      {"kelvara", false},
  };
  for (const Case& c : cases) EXPECT_EQ(up::is_dev_build(c.path), c.dev) << c.path;

  ruvo_testing::TempDir t;
  fs::create_directories(t.path() / "build" / "launcher" / "bin");
  EXPECT_FALSE(up::is_dev_build(t.path() / "build" / "launcher" / "bin" / "kelvara"));
  std::ofstream(t.path() / "build" / "CMakeCache.txt") << "# cache\n";
  EXPECT_TRUE(up::is_dev_build(t.path() / "build" / "launcher" / "bin" / "kelvara"));
  // A folder of that name is no cache.
  fs::remove(t.path() / "build" / "CMakeCache.txt");
  fs::create_directory(t.path() / "build" / "CMakeCache.txt");
  EXPECT_FALSE(up::is_dev_build(t.path() / "build" / "launcher" / "bin" / "kelvara"));
}

TEST(ShortPath, KeepsTheLast46CharactersOfALongPath) {
  const std::string p48 = "/" + std::string(47, 'a');
  EXPECT_EQ(up::short_path(p48), p48);
  const std::string p60 = "/" + std::string(13, 'a') + std::string(46, 'b');
  EXPECT_EQ(up::short_path(p60), "..." + std::string(46, 'b'));
  // Characters, not bytes: 50 two-byte letters.
  std::string wide;
  for (int i = 0; i < 50; ++i) wide += "\xc3\xa9";
  std::string tail;
  for (int i = 0; i < 46; ++i) tail += "\xc3\xa9";
  EXPECT_EQ(up::short_path(wide), "..." + tail);
  EXPECT_EQ(up::short_path(std::string("/a\xff")), "/a\xef\xbf\xbd");
}

TEST(InstallPlace, FolderBundleAndRefusedPlaces) {
  auto plain = up::install_place_for("/opt/kelvara/kelvara");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->install_dir, "/opt/kelvara");
  EXPECT_FALSE(plain->bundle);

  auto bundled = up::install_place_for("/Applications/Kelvara.APP/Contents/MacOS/kelvara");
  ASSERT_TRUE(bundled);
  EXPECT_EQ(bundled->install_dir, "/Applications");
  EXPECT_EQ(bundled->bundle, fs::path("/Applications/Kelvara.APP"));
  EXPECT_EQ(up::target_of("New.app", *bundled), "/Applications/Kelvara.APP");
  EXPECT_EQ(up::target_of("kelvara", *plain), "/opt/kelvara/kelvara");

  auto dev = up::install_place_for("/src/target/release/kelvara");
  ASSERT_FALSE(dev);
  EXPECT_TRUE(dev.error().message.starts_with("this is a development build (/src/target/release/kelvara)"));

  auto moved = up::install_place_for("/private/var/folders/x/AppTranslocation/1/d/Kelvara.app/Contents/MacOS/kelvara");
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().message.starts_with("macOS runs Kelvara from a temporary read-only copy."));

  auto bare = up::install_place_for("kelvara");
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().message, "no folder around kelvara");
}

}  // namespace
