#include "ruvo_cfg/content_folder.hpp"

#include <gtest/gtest.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_cfg/own_inputs.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ruvo_cfg;
using ruvo_testing::ScopedEnv;
using ruvo_testing::TempDir;
using ruvo_testing::write_file;

// Each test gets a home of its own and no content flag unless it sets one.
class ContentFolder : public ::testing::Test {
 protected:
  void SetUp() override { flags::reset_for_tests(); }
  void TearDown() override { flags::reset_for_tests(); }

  TempDir tmp;
  fs::path home = tmp / "home";
  ScopedEnv home_env{"HOME", (tmp / "home").string()};
  ScopedEnv content_env{"RUVO_CONTENT", std::nullopt};
};

TEST_F(ContentFolder, GameFolderInAnyLetterCaseGetsAKelvaraSubfolder) {
  const fs::path game = tmp / "game";
  write_file(game / "RUVO.EXE", "");
  fs::create_directories(game / "MAPS");
  EXPECT_EQ(content_folder_of(game), game / "Kelvara");

  const fs::path own = tmp / "own";
  write_file(own / "Ruvo.exe", "");  // a program file alone is not a game folder
  EXPECT_EQ(content_folder_of(own), own);
}

TEST_F(ContentFolder, ProgramInsideAMacBundleBelongsToTheFolderHoldingTheBundle) {
  const fs::path apps = tmp / "Applications";
  EXPECT_EQ(content_folder_of_program(apps / "Kelvara.app/Contents/MacOS/kelvara"), apps);
  EXPECT_EQ(content_folder_of_program(tmp / "plain/kelvara"), tmp / "plain");
  EXPECT_FALSE(content_folder_of_program("kelvara"));
  EXPECT_FALSE(content_folder_of_program("Contents/MacOS/kelvara"));
}

TEST_F(ContentFolder, ApplicationsFolderIsRefusedUnlessItHoldsLauncherContent) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // "x/" makes a folder
    bool refused;
  };
  const Case cases[] = {
      {"empty", {}, true},
      {"map without global.cfg", {{"maps/Town/readme.txt", ""}}, true},
      {"map with GLOBAL.CFG", {{"Maps/Town/GLOBAL.CFG", ""}}, false},
      {"hidden entries only", {{"Vehicles/.DS_Store", ""}, {"Splines/.keep", ""}}, true},
      {"a bus", {{"vehicles/Bus/", ""}}, false},
      {"a scenery object", {{"Sceneryobjects/tree.sco", ""}}, false},
      {"Mods with read-me and hidden file", {{"Mods/readme.TXT", ""}, {"Mods/.x", ""}}, true},
      {"Mods with a mod", {{"Mods/bus.zip", ""}}, false},
  };
  for (const auto& c : cases) {
    TempDir case_dir;
    const fs::path apps = case_dir / "Applications";
    fs::create_directories(apps);
    for (const auto& [rel, content] : c.files) {
      if (rel.ends_with('/')) {
        fs::create_directories(apps / rel);
      } else {
        write_file(apps / rel, content);
      }
    }
    EXPECT_EQ(is_programs_folder(apps), c.refused) << c.what;
  }
  fs::create_directories(tmp / "Programs");
  EXPECT_FALSE(is_programs_folder(tmp / "Programs"));
}

TEST_F(ContentFolder, WriteProbeLeavesNothingBehind) {
  fs::create_directories(tmp / "w");
  EXPECT_TRUE(is_writable(tmp / "w"));
  EXPECT_TRUE(fs::is_empty(tmp / "w"));
  EXPECT_FALSE(is_writable(tmp / "missing"));
  fs::create_directories(tmp / "blocked" / kWriteProbe);  // the probe cannot be a file here
  EXPECT_FALSE(is_writable(tmp / "blocked"));
  // A link planted under the probe's name must not let the probe overwrite its target.
  write_file(tmp / "precious", "keep");
  fs::create_directories(tmp / "planted");
  fs::create_symlink(tmp / "precious", tmp / "planted" / kWriteProbe);
  EXPECT_FALSE(is_writable(tmp / "planted"));
  EXPECT_EQ(ruvo_testing::read_file(tmp / "precious"), "keep");
}

TEST_F(ContentFolder, ContentFlagIsTheAnswerAndNothingIsCreated) {
  ScopedEnv flag("RUVO_CONTENT", (tmp / "not-there").string());
  EXPECT_EQ(content_dir_for(tmp / "prog/kelvara"), tmp / "not-there");
  EXPECT_EQ(content_dir(), tmp / "not-there");
  EXPECT_FALSE(fs::exists(tmp / "not-there"));
  EXPECT_FALSE(fs::exists(tmp / "prog"));
}

TEST_F(ContentFolder, EmptyContentFlagIsIgnoredInsteadOfMeaningTheWorkingFolder) {
  ScopedEnv flag("RUVO_CONTENT", std::string(""));
  EXPECT_EQ(content_dir_for(tmp / "prog/kelvara"), tmp / "prog");
}

TEST_F(ContentFolder, ProgramFolderIsUsedWhenUsable) {
  const fs::path game = ruvo_testing::make_installation(tmp / "game");
  EXPECT_EQ(content_dir_for(game / "kelvara"), game / "Kelvara");
  EXPECT_TRUE(fs::is_directory(game / "Kelvara"));
  EXPECT_TRUE(fs::is_empty(game / "Kelvara"));  // laid out elsewhere, not here

  EXPECT_EQ(content_dir_for(tmp / "new/deeper/kelvara"), tmp / "new/deeper");
  EXPECT_TRUE(fs::is_directory(tmp / "new/deeper"));
  EXPECT_FALSE(fs::exists(home));
}

TEST_F(ContentFolder, UnusableProgramFolderFallsBackToTheHomeContentFolder) {
  const fs::path fallback = home / ".kelvara/content";
  fs::create_directories(tmp / "ro" / kWriteProbe);
  EXPECT_EQ(content_dir_for(tmp / "ro/kelvara"), fallback);
  EXPECT_TRUE(fs::exists(fallback / kContentMarker));

  write_file(tmp / "file-not-folder", "");
  EXPECT_EQ(content_dir_for(tmp / "file-not-folder/kelvara"), fallback);

  EXPECT_EQ(content_dir_for(tmp / "Applications/Kelvara.app/Contents/MacOS/kelvara"), fallback);
  write_file(tmp / "Applications/Vehicles/Bus/bus.rvh", "");
  content_changed();  // folder listings are remembered until content changes
  EXPECT_EQ(content_dir_for(tmp / "Applications/Kelvara.app/Contents/MacOS/kelvara"), tmp / "Applications");

  EXPECT_FALSE(content_dir_for(std::nullopt));
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_FALSE(content_dir_for(tmp / "ro/kelvara"));
}

TEST_F(ContentFolder, LayoutIsCreatedOnceWithItsTexts) {
  const fs::path c = tmp / "content";
  ASSERT_TRUE(ensure_content_layout(c));
  for (auto name : kContentLayout) EXPECT_TRUE(fs::is_directory(c / name)) << name;
  EXPECT_EQ(std::distance(fs::directory_iterator(c), fs::directory_iterator()), 21);
  EXPECT_EQ(ruvo_testing::read_file(c / ".kelvara-content"),
            "This folder holds Kelvara's own content and installed mods, laid out like the original game.\n"
            "Drop a mod folder or zip into Mods/ and the launcher sorts it into place.\n");
  EXPECT_EQ(ruvo_testing::read_file(c / "Mods/README.txt"),
            "Put a mod here (a folder or a .zip) and start the launcher: it works out what the mod is\n"
            "(a bus, a map, scenery objects, splines, textures, fonts ...) and sorts it into the folders\n"
            "next to this one. The original RUVO 2 folder is never written to.\n");

  write_file(c / ".kelvara-content", "my own words\n");
  const std::string before = ruvo_testing::tree_snapshot(c);
  ASSERT_TRUE(ensure_content_layout(c));
  EXPECT_EQ(ruvo_testing::tree_snapshot(c), before);

  fs::remove(c / "Mods/README.txt");
  ASSERT_TRUE(ensure_content_layout(c));
  EXPECT_TRUE(fs::exists(c / "Mods/README.txt"));
}

TEST_F(ContentFolder, LayoutKeepsTheCaseAFolderHasAlready) {
  // A content folder copied from a disk that spelled its folders otherwise.
  const fs::path c = tmp / "content";
  for (const char* name : {"vehicles/Bus", "MAPS", "weather", "sounds", "inputs"}) fs::create_directories(c / name);
  ASSERT_TRUE(ensure_content_layout(c));
  for (const char* twin : {"Vehicles", "maps", "Weather", "Sounds", "Inputs"}) {
    EXPECT_FALSE(fs::exists(c / twin)) << twin;
  }
  EXPECT_TRUE(fs::is_directory(c / "vehicles/Bus"));
  EXPECT_TRUE(fs::is_directory(c / "HOFs"));
  EXPECT_EQ(std::distance(fs::directory_iterator(c), fs::directory_iterator()), 21);

  // The own input files go into the "inputs" that is there.
  ScopedEnv given("RUVO_CONTENT", c.string());
  flags::reset_for_tests();
  EXPECT_EQ(own_input("keyboard.cfg"), c / "inputs" / "keyboard.cfg");
}

TEST_F(ContentFolder, SoundBecomesSounds) {
  const fs::path c = tmp / "content";
  write_file(c / "Sound/horn.wav", "h");
  ASSERT_TRUE(ensure_content_layout(c));
  EXPECT_FALSE(fs::exists(c / "Sound"));
  EXPECT_EQ(ruvo_testing::read_file(c / "Sounds/horn.wav"), "h");

  write_file(c / "Sound/bell.wav", "b");  // both present, old one not empty: both stay
  ASSERT_TRUE(ensure_content_layout(c));
  EXPECT_TRUE(fs::exists(c / "Sound/bell.wav"));
  EXPECT_TRUE(fs::exists(c / "Sounds/horn.wav"));

  fs::remove(c / "Sound/bell.wav");  // an empty leftover goes
  ASSERT_TRUE(ensure_content_layout(c));
  EXPECT_FALSE(fs::exists(c / "Sound"));
}

TEST_F(ContentFolder, LayoutStopsAtTheFirstFolderItCannotCreate) {
  const fs::path c = tmp / "content";
  write_file(c / "Fonts", "a file where a folder belongs");
  auto made = ensure_content_layout(c);
  ASSERT_FALSE(made);
  EXPECT_NE(err(made.error()).find((c / "Fonts").string()), std::string::npos) << err(made.error());
  EXPECT_TRUE(fs::is_directory(c / "Texture"));
  EXPECT_FALSE(fs::exists(c / "Plugins"));

  write_file(tmp / "plain", "");
  EXPECT_FALSE(ensure_content_layout(tmp / "plain"));
}

TEST_F(ContentFolder, LegacyDataFolderMovesOnlyWhenTheNewNameIsFree) {
  write_file(home / ".dunmere/launcher.json", "{}");
  write_file(home / ".dunmere-root", "/games/ruvo");
  migrate_legacy_data_dir();
  EXPECT_EQ(ruvo_testing::read_file(home / ".kelvara/launcher.json"), "{}");
  EXPECT_EQ(ruvo_testing::read_file(home / ".kelvara-root"), "/games/ruvo");
  EXPECT_FALSE(fs::exists(home / ".dunmere"));
  EXPECT_FALSE(fs::exists(home / ".dunmere-root"));

  write_file(home / ".dunmere/old.json", "old");
  migrate_legacy_data_dir();
  EXPECT_TRUE(fs::exists(home / ".dunmere/old.json"));
  EXPECT_FALSE(fs::exists(home / ".kelvara/old.json"));

  ScopedEnv no_home("HOME", std::nullopt);
  migrate_legacy_data_dir();  // nothing to do, nothing fails
}

}  // namespace
