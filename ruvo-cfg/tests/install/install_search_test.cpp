/*
 * Builds fake game folders in a temporary directory and checks how they are recognised and found:
 * by their essential files, from a user's hint, through Steam library lists and Wine prefixes,
 * below the home folder, and by a bounded scan as the last resort. A test lays out folders first
 * and then calls either a single helper or the whole search through the fixture's find. The search
 * takes the home folder from the environment, so the fixture redirects it before the test body
 * runs. Tests that expect two different finds delete the first installation in between, because
 * the search returns a single result.
 */
#include "ruvo_cfg/install_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "ruvo_cfg/content_folder.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ruvo_cfg;
using namespace ruvo_cfg::install_search;
using ruvo_testing::InstallationSpec;
using ruvo_testing::LetterCase;
using ruvo_testing::make_installation;
using ruvo_testing::ScopedEnv;
using ruvo_testing::TempDir;
using ruvo_testing::write_file;

// A fake home of its own for every test, so that the search sees only what the test made.
class InstallSearch : public ::testing::Test {
 protected:
  // Declared first because the members below build their paths from it. Members are destroyed in
  // reverse order, so the environment guards end while the folder object still exists.
  TempDir tmp;
  fs::path home = tmp / "home";
  ScopedEnv home_env{"HOME", (tmp / "home").string()};
  // The home lookup also accepts USERPROFILE when HOME is unset, so a value from the real machine
  // would give the no-home test a home.
  ScopedEnv profile_env{"USERPROFILE", std::nullopt};

  // With no hints, a find can come only from the places the search knows by itself.
  std::optional<fs::path> find(std::vector<fs::path> hints = {}) { return find_original_install(hints); }
};

TEST_F(InstallSearch, EssentialsInAnyLetterCasePass) {
  for (auto letters : {LetterCase::AsShipped, LetterCase::Lower, LetterCase::Upper}) {
    // A fresh folder per round keeps the spellings apart. In one shared folder on a case-sensitive
    // disk, files of an earlier round could satisfy the check for a later one.
    TempDir dir;
    make_installation(dir.path(), InstallationSpec().in(letters));
    EXPECT_EQ(missing_original_essentials(dir.path()), std::vector<std::string>{});
    EXPECT_TRUE(is_install(dir.path()));
  }
}

TEST_F(InstallSearch, MissingEssentialsAreListedInTableOrder) {
  make_installation(tmp / "a", InstallationSpec().without("envir.cfg"));
  EXPECT_EQ(missing_original_essentials(tmp / "a"), std::vector<std::string>{"envir.cfg"});
  EXPECT_FALSE(is_install(tmp / "a"));

  // The essentials are taken out in the opposite order to the expected list, which shows that the
  // result follows the table and not the order of removal.
  make_installation(tmp / "b", InstallationSpec().without("Vehicles/Brakel_LF").without("Ruvo.exe"));
  EXPECT_EQ(missing_original_essentials(tmp / "b"), (std::vector<std::string>{"Ruvo.exe", "Vehicles/Brakel_LF"}));

  // An existing but empty folder lacks all 14 entries. Checking the first and the last pins both
  // ends of the table without repeating it here.
  fs::create_directories(tmp / "empty");
  EXPECT_EQ(missing_original_essentials(tmp / "empty").size(), 14u);
  EXPECT_EQ(missing_original_essentials(tmp / "empty").front(), "Ruvo.exe");
  EXPECT_EQ(missing_original_essentials(tmp / "empty").back(), "envir.cfg");

  // A regular file and a path that does not exist both answer false; neither is an error.
  write_file(tmp / "file", "");
  EXPECT_FALSE(is_install(tmp / "file"));
  EXPECT_FALSE(is_install(tmp / "missing"));
}

TEST_F(InstallSearch, LauncherContentFolderIsNamedAsSuch) {
  const fs::path content = tmp / "content";
  write_file(content / ".kelvara-content", "");
  // The marker replaces the usual list: one entry naming the folder and the mistake, where an
  // unmarked empty folder would report 14 missing names.
  EXPECT_EQ(missing_original_essentials(content),
            std::vector<std::string>{content.string() + " (this is the Kelvara content folder, not the original game)"});

  const fs::path former = tmp / "former";
  fs::create_directories(former / ".dunmere-content");  // any kind of entry counts
  EXPECT_EQ(missing_original_essentials(former).size(), 1u);

  // A marked folder that really holds the game is the game.
  make_installation(tmp / "both", InstallationSpec().with_file(".kelvara-content"));
  EXPECT_TRUE(is_install(tmp / "both"));
}

TEST_F(InstallSearch, GuessesFromAHint) {
  // Blanks and both kinds of quotes are stripped even when nested. Nothing is left of this hint,
  // and an empty hint gives no guesses at all rather than a guess at the current folder.
  EXPECT_EQ(root_guesses("  \"' '\"  "), std::vector<fs::path>{});
  EXPECT_EQ(root_guesses(""), std::vector<fs::path>{});

  const auto guesses = root_guesses(" \"/a/b/c/d\" ");
  // The 11 guesses are the folder itself, three parents (/a/b/c, /a/b, /a) and seven game names
  // below the folder. The climb stops after three steps, so "/" is not among them here.
  ASSERT_EQ(guesses.size(), 11u);
  EXPECT_EQ(guesses[0], "/a/b/c/d");
  EXPECT_EQ(guesses[1], "/a/b/c");
  EXPECT_EQ(guesses[3], "/a");
  EXPECT_EQ(guesses[4], "/a/b/c/d/RUVO 2");
  EXPECT_EQ(guesses[10], "/a/b/c/d/RUVO");

  EXPECT_EQ(root_guesses("/a").size(), 2u + 7u);  // "/a", "/" and the names
}

TEST_F(InstallSearch, HintsFindTheInstallation) {
  // The extra file creates Vehicles/Brakel_DX4/model, from which three steps up (Brakel_DX4,
  // Vehicles, the game) just reach the installation.
  const fs::path game = make_installation(tmp / "games/RUVO 2", InstallationSpec().with_file("Vehicles/Brakel_DX4/model/x.cfg"));
  struct Case {
    const char* what;
    fs::path hint;
  };
  const Case cases[] = {
      {"the folder", game},
      {"its program file", game / "Ruvo.exe"},
      {"a quoted hint", " \"'" + game.string() + "'\" "},
      {"white space inside the quotes", "\"  " + game.string() + " \""},
      {"a folder three levels inside", game / "Vehicles/Brakel_DX4/model"},
      {"the folder holding it under one of its names", tmp / "games"},
  };
  for (const auto& c : cases) {
    // The empty hint in front shows that a useless hint is passed over and the next one is still
    // tried.
    auto found = find({"", c.hint});
    ASSERT_TRUE(found) << c.what;
    // Both sides are normalised, so the place is compared and not the way a hint happened to spell
    // it.
    EXPECT_EQ(fs::path(*found).lexically_normal(), game.lexically_normal()) << c.what;
  }
  // Three steps up from here end at Vehicles, one short of the game.
  EXPECT_FALSE(find({game / "Vehicles/Brakel_DX4/model/deeper"})) << "four levels inside is too deep";
}

TEST_F(InstallSearch, GameIsFoundBesideItsContentFolderNotInIt) {
  const fs::path game = make_installation(tmp / "RUVO 2");
  ASSERT_TRUE(ensure_content_layout(game / "Kelvara"));
  // The content folder is no installation itself, so the result has to come from the step up to
  // its parent.
  EXPECT_EQ(find({game / "Kelvara"}), game);
}

TEST_F(InstallSearch, SteamLibraryFileLines) {
  // The sample mixes what the reader must cope with: both kinds of line end, a key in capitals,
  // doubled backslashes that become single ones, a path key without a value, which is skipped, and
  // a repeated path, which is kept in file order.
  write_file(tmp / "lib.vdf",
             "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n"
             "\t\t\"path\"\t\t\"/mnt/games\"\r\n"
             "\t\t\"PATH\"\t\t\"D:\\\\Steam\\\\Lib\"\r\n"
             "\t\t\"path\"\r\n"
             "\t\t\"label\"\t\t\"\"\r\n"
             "\t\t\"path\" \"/mnt/games\"\n"
             "\t}\r\n}");
  EXPECT_EQ(steam_libraries(tmp / "lib.vdf"),
            (std::vector<fs::path>{"/mnt/games", "D:\\Steam\\Lib", "/mnt/games"}));
  // One byte that is not UTF-8 makes the whole file yield nothing, although its line has the right
  // form.
  write_file(tmp / "bad.vdf", "\"path\" \"/x\xFF\"\n");
  EXPECT_EQ(steam_libraries(tmp / "bad.vdf"), std::vector<fs::path>{});
  EXPECT_EQ(steam_libraries(tmp / "missing.vdf"), std::vector<fs::path>{});
  fs::create_directories(tmp / "dir.vdf");
  EXPECT_EQ(steam_libraries(tmp / "dir.vdf"), std::vector<fs::path>{});
}

TEST_F(InstallSearch, SteamLibraryNamedInTheHomeIsFoundWithoutHints) {
  // The library lies outside the fake home, so the search can learn of it only from the library
  // file written below.
  const fs::path library = tmp / "SteamLibrary";
  const fs::path game = make_installation(library / "steamapps/common/RUVO 2", InstallationSpec().in(LetterCase::Lower));
  write_file(home / ".steam/steam/steamapps/libraryfolders.vdf",
             "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library.string() + "\"\n\t}\n}\n");
  // The snapshot covers the complete temporary tree, home and library included, so a file created
  // anywhere in it would show.
  const std::string before = ruvo_testing::tree_snapshot(tmp.path());
  EXPECT_EQ(find(), game);
  EXPECT_EQ(ruvo_testing::tree_snapshot(tmp.path()), before) << "the search wrote something";
}

TEST_F(InstallSearch, WinePrefixesAreSearched) {
  write_file(home / "Games/Heroic/Prefixes/not-a-prefix", "");  // listed anyway, kind not tested
  const fs::path bottle = home / ".local/share/bottles/bottles/Ruvo";
  fs::create_directories(bottle / "drive_c");
  auto drives = wine_drives();
  // The default prefix is listed first although this test never creates it; the list names places
  // to try, not places that exist.
  EXPECT_EQ(drives.front(), home / ".wine/drive_c");
  EXPECT_NE(std::find(drives.begin(), drives.end(), home / "Games/Heroic/Prefixes/not-a-prefix/drive_c"), drives.end());
  EXPECT_EQ(drives.back(), bottle / "drive_c");

  const fs::path game = make_installation(bottle / "drive_c/Program Files (x86)/Steam/steamapps/common/RUVO 2");
  EXPECT_EQ(find(), game);
  // Without this removal the next search could still return the Steam copy, and the other folder
  // on the drive would go untested.
  fs::remove_all(game);
  const fs::path boxed = make_installation(bottle / "drive_c/Spiele/pellwick/RUVO 2");
  EXPECT_EQ(find(), boxed);
}

TEST_F(InstallSearch, HomePlacesAreSearched) {
  const fs::path game = make_installation(home / "Downloads/RUVO 2 Steam Edition");
  EXPECT_EQ(find(), game);
}

TEST_F(InstallSearch, WithoutAHomeOnlyTheLauncherAnchorsRemain) {
  ScopedEnv no_home("HOME", std::nullopt);
  // Qualified because the fixture's member of the same name hides the function.
  EXPECT_FALSE(install_search::home());
  EXPECT_EQ(wine_drives(), std::vector<fs::path>{});
  const auto places = candidates();
  // Stops the test here on an empty list, on which back() would be undefined and the size minus
  // one would wrap around.
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(places.back(), "/Applications/RUVO 2");
  // Taking off the fixed last entry leaves groups of eight: an anchor and its seven names.
  EXPECT_EQ((places.size() - 1) % 8, 0u);  // each anchor with its seven names

  ScopedEnv profile("USERPROFILE", std::string(""));
  EXPECT_EQ(install_search::home(), fs::path(""));  // empty still counts as set
}

// The last resort looks at 4000 first-level folders at most, across all scan roots.
TEST_F(InstallSearch, BoundedScanStopsAfter4000Folders) {
  // The folder has none of the known names, so the scan has to find it. Desktop is scanned before
  // Documents: 3999 folders there make this one number 4000.
  const fs::path game = make_installation(home / "Documents/My old games");
  fs::create_directories(home / "Desktop/.cache");  // hidden: neither examined nor counted
  fs::create_directories(home / "Desktop/.config");
  write_file(home / "Desktop/notes.txt", "");  // not a folder: not counted
  // create_directory makes no parents; Desktop exists already because of the hidden folders above.
  for (int i = 0; i < 3999; ++i) fs::create_directory(home / "Desktop" / ("d" + std::to_string(i)));
  EXPECT_EQ(find(), game) << "the 4000th folder is still examined";

  fs::create_directory(home / "Desktop/d3999");
  EXPECT_FALSE(find()) << "the 4001st folder ends the scan";
}

TEST_F(InstallSearch, ScanLooksOneLevelDeeperAndWantsTheExactProgramName) {
  // "old stuff" is the first level below Games and the installation sits on the second, the
  // deepest one this test asks for.
  const fs::path game = make_installation(home / "Games/old stuff/the game");
  EXPECT_EQ(find(), game);
  fs::remove_all(home / "Games");

  const fs::path shouting = make_installation(home / "Spiele/OMNIBUS", InstallationSpec().in(LetterCase::Upper));
  // The scan compares the program's name exactly, while is_install ignores letter case, so the
  // same folder passes the check below and yet is not found here.
  EXPECT_FALSE(find());
  EXPECT_TRUE(is_install(shouting));
}

TEST_F(InstallSearch, ScanLooksOnlyIntoTheFirst200EntriesOfAFolder) {
  const fs::path shelf = home / "Games/shelf";
  for (int i = 0; i < 201; ++i) fs::create_directories(shelf / ("g" + std::to_string(i)));
  // The order of a directory listing is up to the file system, so the test reads it instead of
  // assuming g0 to g200. Index 199 is then the last entry looked into and index 200 the first one
  // left out.
  std::vector<fs::path> listed;
  for (const auto& entry : fs::directory_iterator(shelf)) listed.push_back(entry.path());
  ASSERT_EQ(listed.size(), 201u);
  // Filling a subfolder leaves the shelf's own listing order as it was.
  make_installation(listed[200]);
  EXPECT_FALSE(find()) << "the 201st entry is not looked into";
  make_installation(listed[199]);
  EXPECT_EQ(find(), listed[199]);
}

TEST_F(InstallSearch, SiblingInstallsMapToTheirContentFolders) {
  const fs::path apps = tmp / "apps";
  write_file(apps / "one/kelvara", "");
  fs::create_directories(apps / "two/Kelvara.app");
  fs::create_directories(apps / "none/bin");
  write_file(apps / "loose-file", "");
  // A launcher lying directly in a game folder keeps its content in a Kelvara subfolder, so this
  // entry maps there, while "one" and "two" map to themselves.
  const fs::path game = make_installation(apps / "game", InstallationSpec().with_file("kelvara.exe"));
  auto found = sibling_installs(apps);
  // Sorted because the siblings come in no promised order.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<fs::path>{game / "Kelvara", apps / "one", apps / "two"}));
  EXPECT_EQ(sibling_installs(tmp / "missing"), std::vector<fs::path>{});
}

}  // namespace
