/*
 * Checks how the launcher finds the game folder and the engine program. The game search goes
 * through hints (the setting, RUVO_ROOT, a file in the home folder) and remembers its answer for
 * that list of hints, even when it found nothing. The engine search tries a fixed order of places
 * and takes regular executable files alone. Many tests rely on what an earlier step left
 * remembered, so their steps cannot be reordered.
 */
#include <gtest/gtest.h>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/content/game_lookup.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_testing/installation.hpp"

using namespace ruvo_launcher_lib;
using ruvo_testing::ScopedEnv;
using ruvo_testing::TempDir;
using ruvo_testing::make_installation;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

using GamePaths = CoreHome;

TEST_F(GamePaths, FoundInstallationIsRememberedInTheHomeFolder) {
  TempDir t;
  const fs::path game = make_installation(t / "RUVO 2");
  ScopedEnv root("RUVO_ROOT", game.string());
  EXPECT_EQ(find_root(""), game);
  // A successful search leaves the folder's path in the home folder, as plain text without a line
  // break.
  EXPECT_EQ(read_file(home_.path() / ".kelvara-root"), game.string());

  // Next run: nothing configured, no variable; the remembered file is the hint.
  forget_found_root();
  ScopedEnv unset("RUVO_ROOT", std::nullopt);
  EXPECT_EQ(find_root(""), game);
}

TEST_F(GamePaths, IncompleteConfiguredFolderGivesWayToACompleteOne) {
  TempDir t;
  // One missing file is enough to pass over the configured folder; the search then goes on to the
  // next hint.
  const fs::path broken = make_installation(t / "broken", ruvo_testing::InstallationSpec().without("envir.cfg"));
  const fs::path game = make_installation(t / "good");
  ScopedEnv root("RUVO_ROOT", game.string());
  EXPECT_EQ(find_root(broken.string()), game);
}

TEST_F(GamePaths, SameHintsAnswerTheRememberedSearch) {
  TempDir t;
  const fs::path later = t / "later";
  ScopedEnv root("RUVO_ROOT", later.string());
  EXPECT_EQ(find_root(""), std::nullopt);
  make_installation(later);
  // The folder is complete by now, but the hints are the same as in the search that failed, so the
  // stored answer stands.
  EXPECT_EQ(find_root(""), std::nullopt) << "a remembered none is answered without a search";
  ASSERT_TRUE(save_config(Config{}));
  EXPECT_EQ(find_root(""), later) << "a saved configuration searches again";

  fs::remove(later / "envir.cfg");
  ruvo_cfg::content_changed();
  // A remembered folder is not trusted as blindly as a remembered none: it is checked again, and
  // without envir.cfg it no longer counts.
  EXPECT_EQ(find_root(""), std::nullopt) << "a remembered folder that became incomplete is searched again";
}

TEST_F(GamePaths, EmptyVariableAndEmptyRememberedFileAreHintsOfTheirOwn) {
  TempDir t;
  // Each time: a search with some hints finds nothing, the installation
  // appears, the same hints still answer none; only a changed list searches again.
  const fs::path first = t / "first";
  EXPECT_EQ(find_root(first.string()), std::nullopt);
  make_installation(first);
  EXPECT_EQ(find_root(first.string()), std::nullopt);
  {
    ScopedEnv empty("RUVO_ROOT", "");
    // An unset variable and an empty one give different hint lists. That difference alone starts a
    // new search, which now finds the folder configured all along.
    EXPECT_EQ(find_root(first.string()), first) << "RUVO_ROOT set to the empty text adds a hint";
  }

  const fs::path second = t / "second";
  // Emptying the file also keeps a folder stored by an earlier search from turning up as a hint
  // for the second one.
  write_file(home_.path() / ".kelvara-root", "");
  EXPECT_EQ(find_root(second.string()), std::nullopt);
  make_installation(second);
  EXPECT_EQ(find_root(second.string()), std::nullopt);
  fs::remove(home_.path() / ".kelvara-root");
  EXPECT_EQ(find_root(second.string()), second) << "the empty file was a hint; without it the list differs";
}

TEST_F(GamePaths, RootErrorsAreThePlayersTexts) {
  TempDir t;
  // Blanks only, nothing anywhere: the "not configured" text, not "incomplete".
  ASSERT_TRUE(save_config(Config{"   ", "", ""}));
  auto none = root();
  ASSERT_FALSE(none);
  EXPECT_EQ(ruvo_cfg::err(none.error()), "no RUVO 2 folder configured (set it under Setup)");

  // The message lists what is missing in the order of the check, so Weather comes before envir.cfg
  // although it is removed second here.
  const fs::path broken =
      make_installation(t / "broken", ruvo_testing::InstallationSpec().without("envir.cfg").without("Weather"));
  ASSERT_TRUE(save_config(Config{broken.string(), "", ""}));
  auto incomplete = root();
  ASSERT_FALSE(incomplete);
  EXPECT_EQ(ruvo_cfg::err(incomplete.error()),
            broken.string() +
                " is not a complete RUVO 2 installation (missing: Weather, envir.cfg); choose the original game's "
                "folder under Setup");

  const fs::path game = make_installation(t / "good");
  // Saving drops the remembered answer, so root() sees the new folder at once.
  ASSERT_TRUE(save_config(Config{game.string(), "", ""}));
  EXPECT_EQ(root(), game);
}

TEST_F(GamePaths, SettingsReachTheCheckedFolderAndTheEngineOnceConnected) {
  TempDir t;
  const fs::path game = make_installation(t / "good");
  const fs::path engine = program(t / "engine" / "kelvara");
  set_launcher_program_for_tests(t / "launcher" / "app");
  ASSERT_TRUE(save_config(Config{game.string(), engine.string(), ""}));
  // Until connect_game_lookup() is called, the lookups answer nothing, even with a valid
  // configuration saved.
  EXPECT_FALSE(lookup_game_folder());
  EXPECT_EQ(lookup_engine_program(), std::nullopt);
  connect_game_lookup();
  EXPECT_EQ(lookup_game_folder(), game);
  EXPECT_EQ(lookup_engine_program(), engine);
}

TEST_F(GamePaths, EngineProgramCandidatesInOrder) {
  TempDir t;
  // Counting from launcher upwards, g, f, e, d, c and b follow, which makes b the seventh folder
  // and a the eighth. The steps below add ever stronger candidates while the weaker ones stay in
  // place, so each answer proves the precedence.
  const fs::path launcher_dir = t / "a" / "b" / "c" / "d" / "e" / "f" / "g" / "launcher";
  fs::create_directories(launcher_dir);
  set_launcher_program_for_tests(launcher_dir / "kelvara_launcher_app");

  EXPECT_EQ(find_game(""), std::nullopt);

  // Seven folders up (the launcher's own and six above) count; the eighth does not.
  program(t / "a" / "kelvara");
  EXPECT_EQ(find_game(""), std::nullopt);
  const fs::path far = program(t / "a" / "b" / "target" / "release" / "kelvara");
  EXPECT_EQ(find_game(""), far);

  const fs::path from_env = program(t / "env" / "engine-bin");
  ScopedEnv bin("KELVARA_BIN", from_env.string());
  EXPECT_EQ(find_game(""), from_env);

  const fs::path configured = program(t / "conf" / "KELVARA.EXE");
  EXPECT_EQ(find_game("  " + configured.string() + " "), configured) << "trimmed, any case of kelvara";
  const fs::path other_name = program(t / "conf" / "run");
  // The name rule applies to the configured path. KELVARA_BIN may point to a program of any name,
  // such as engine-bin above.
  EXPECT_EQ(find_game(other_name.string()), from_env) << "a program of another name is no candidate";

  const fs::path beside = program(launcher_dir / "kelvara");
  // A program beside the launcher wins over the configured one too.
  EXPECT_EQ(find_game(configured.string()), beside);
}

TEST_F(GamePaths, OnlyRegularExecutableFilesAreTaken) {
  TempDir t;
  set_launcher_program_for_tests(t / "launcher" / "app");
  fs::create_directories(t / "launcher" / "kelvara");  // a folder
  write_file(t / "plain" / "kelvara", "not a program");
  // The execute bit is left out on purpose: the right name alone does not make the file a
  // candidate.
  fs::permissions(t / "plain" / "kelvara", fs::perms::owner_read | fs::perms::owner_write);
  ScopedEnv bin("KELVARA_BIN", (t / "plain" / "kelvara").string());
  EXPECT_EQ(find_game(""), std::nullopt);

  const fs::path in_data = program(data() / "kelvara");
  // The launcher's data folder is searched as well, and the two unusable candidates do not end the
  // search early.
  EXPECT_EQ(find_game(""), in_data);
}

TEST_F(GamePaths, WorkingFolderCountsOnlyForALauncherInABuildTree) {
  TempDir t;
  const fs::path work = t / "work";
  const fs::path planted = program(work / "target" / "release" / "kelvara");
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process. Both answers are therefore collected first,
  // and the old folder is restored before the checks and before the temporary folder is removed.
  fs::current_path(work);

  set_launcher_program_for_tests(t / "installed" / "bin" / "app");
  const auto installed = find_game("");
  // A CMakeCache.txt above the launcher marks a build tree; with it the same working folder
  // counts.
  write_file(t / "tree" / "CMakeCache.txt", "");
  set_launcher_program_for_tests(t / "tree" / "launcher" / "app");
  const auto built = find_game("");

  fs::current_path(before);
  EXPECT_EQ(installed, std::nullopt) << "an installed launcher never runs the working folder's program";
  EXPECT_EQ(built, planted);
}
