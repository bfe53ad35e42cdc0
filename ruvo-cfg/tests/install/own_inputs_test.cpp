/*
 * Checks which keyboard and controller files the launcher uses, and how a first start adopts
 * copies from other installations into its own data folder. The choice between copies rests on
 * modification times, so the fixture sets these explicitly, counted back from one fixed moment. A
 * content folder given through RUVO_CONTENT moves the own copies there and switches adoption off.
 * Tests that change this variable after a lookup also reset the flags, so that the next lookup
 * reads the new value.
 */
#include "ruvo_cfg/own_inputs.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "ruvo_cfg/flags.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ruvo_cfg;
using ruvo_testing::read_file;
using ruvo_testing::ScopedEnv;
using ruvo_testing::TempDir;
using ruvo_testing::write_file;

// A launcher installed at apps/new, with earlier installations beside it.
class OwnInputs : public ::testing::Test {
 protected:
  // The members are constructed before this runs, so the environment is already redirected when
  // the flags are reset.
  void SetUp() override {
    flags::reset_for_tests();
    write_file(running, "");
  }
  // Runs before the environment guards are destroyed and drops what the test's flags held, so that
  // nothing carries over into the next test.
  void TearDown() override { flags::reset_for_tests(); }

  // Writes a copy with a chosen age (older copies have larger ages).
  void copy_at(const fs::path& file, const std::string& text, int minutes_old) {
    write_file(file, text);
    // Counting back from the shared stamp gives two copies with the same age exactly the same
    // time, which the tests for ties depend on.
    fs::last_write_time(file, stamp - std::chrono::minutes(minutes_old));
  }

  TempDir tmp;
  fs::path home = tmp / "home";
  fs::path apps = tmp / "apps";
  fs::path running = tmp / "apps/new/kelvara";
  fs::path own_keyboard = tmp / "home/.kelvara/Inputs/keyboard.cfg";
  fs::file_time_type stamp = fs::file_time_type::clock::now();
  ScopedEnv home_env{"HOME", (tmp / "home").string()};
  ScopedEnv profile_env{"USERPROFILE", std::nullopt};
  // A value set on the developer's machine would otherwise redirect the own copies and turn
  // adoption off.
  ScopedEnv content_env{"RUVO_CONTENT", std::nullopt};
};

TEST_F(OwnInputs, OwnCopiesLiveInTheDataFolderOrTheGivenContentFolder) {
  EXPECT_EQ(own_input("keyboard.cfg"), own_keyboard);
  {
    ScopedEnv empty("RUVO_CONTENT", std::string(""));
    // The lookup above may already have read the flag, so changing the variable alone would not be
    // enough.
    flags::reset_for_tests();
    EXPECT_EQ(own_input("keyboard.cfg"), own_keyboard) << "an empty content flag counts as unset";
  }
  flags::reset_for_tests();
  {
    ScopedEnv no_home("HOME", std::nullopt);
    // With neither a home nor a content folder there is nowhere to keep a copy, and the result is
    // empty.
    EXPECT_FALSE(own_input("keyboard.cfg"));
  }
  ScopedEnv flag("RUVO_CONTENT", (tmp / "content").string());
  flags::reset_for_tests();
  EXPECT_EQ(own_input("gamectrler.cfg"), tmp / "content/Inputs/gamectrler.cfg");
  // own_input names the place whether or not a file is there; input_in_use answers only once the
  // file exists.
  EXPECT_FALSE(input_in_use("gamectrler.cfg"));
  write_file(tmp / "content/Inputs/gamectrler.cfg", "");
  EXPECT_EQ(input_in_use("gamectrler.cfg"), tmp / "content/Inputs/gamectrler.cfg");
}

TEST_F(OwnInputs, CopyInUseIsTheNewerOneAndTheOwnOneOnEqualTimes) {
  const fs::path content_copy = apps / "new/Inputs/keyboard.cfg";  // beside the running program
  EXPECT_FALSE(input_in_use_for("keyboard.cfg", running));
  copy_at(own_keyboard, "mine", 10);
  EXPECT_EQ(input_in_use_for("keyboard.cfg", running), own_keyboard);
  copy_at(content_copy, "content", 5);
  EXPECT_EQ(input_in_use_for("keyboard.cfg", running), content_copy);
  // The time is read back from the other file and not computed again, so both match even if the
  // file system rounds times.
  fs::last_write_time(content_copy, fs::last_write_time(own_keyboard));
  EXPECT_EQ(input_in_use_for("keyboard.cfg", running), own_keyboard);
  fs::remove(own_keyboard);
  fs::create_directories(own_keyboard);  // a folder of that name is no copy
  EXPECT_EQ(input_in_use_for("keyboard.cfg", running), content_copy);
}

TEST_F(OwnInputs, OriginalKeyboardFileInAnyLetterCase) {
  const fs::path a = ruvo_testing::make_installation(tmp / "a", ruvo_testing::InstallationSpec()
                                                                      .in(ruvo_testing::LetterCase::Lower)
                                                                      .with_file("inputs/KEYBOARD.CFG"));
  // The path comes back in the spelling found on disk, so it can be opened on a case-sensitive
  // system too.
  EXPECT_EQ(original_keyboard_cfg(a), a / "inputs/KEYBOARD.CFG");
  write_file(tmp / "b/Inputs/keyboard_reset.cfg", "");
  // Without a keyboard.cfg the reset file stands in for it.
  EXPECT_EQ(original_keyboard_cfg(tmp / "b"), tmp / "b/Inputs/keyboard_reset.cfg");
  // When neither file exists the usual path is returned all the same, so a result does not prove
  // that there is a file.
  EXPECT_EQ(original_keyboard_cfg(tmp / "c"), tmp / "c/Inputs/keyboard.cfg");
}

TEST_F(OwnInputs, NewestCopyOfASiblingInstallationIsAdopted) {
  write_file(apps / "old/kelvara", "");
  write_file(apps / "older/kelvara.exe", "");
  // This folder holds no launcher program. Its copy is written just now and so is newer than the
  // aged ones; it would win if folders without a launcher were considered.
  write_file(apps / "unrelated/Inputs/keyboard.cfg", "not a launcher");
  // The keyboard copies are 10 and 5 minutes old, so the second is adopted. The controller file is
  // chosen separately, from the single copy there is.
  copy_at(apps / "old/Inputs/keyboard.cfg", "old", 10);
  copy_at(apps / "older/Inputs/keyboard.cfg", "newest", 5);
  copy_at(apps / "older/Inputs/gamectrler.cfg", "pad", 5);

  adopt_own_inputs_for(std::nullopt, running);
  EXPECT_EQ(read_file(own_keyboard), "newest");
  EXPECT_EQ(read_file(home / ".kelvara/Inputs/gamectrler.cfg"), "pad");
  // Counts the folder's entries: the two adopted files and nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(home / ".kelvara/Inputs"), fs::directory_iterator()), 2)
      << "a temporary file was left behind";
}

TEST_F(OwnInputs, ExistingOwnCopyIsNeverReplaced) {
  write_file(apps / "old/kelvara", "");
  copy_at(apps / "old/Inputs/keyboard.cfg", "newer elsewhere", 0);
  copy_at(apps / "old/Inputs/gamectrler.cfg", "pad", 0);
  // The own copy is an hour older than the sibling's and still stays, as age matters only among
  // candidates for a missing file. The controller file has no own copy and is adopted in the same
  // call.
  copy_at(own_keyboard, "mine", 60);

  adopt_own_inputs_for(std::nullopt, running);
  EXPECT_EQ(read_file(own_keyboard), "mine");
  EXPECT_EQ(read_file(home / ".kelvara/Inputs/gamectrler.cfg"), "pad");
}

TEST_F(OwnInputs, OnEqualTimesTheEarlierSourceWins) {
  write_file(apps / "old/kelvara", "");
  // The sibling's copy is written first and loses all the same: with equal times, the running
  // installation comes before its siblings and the engine's folder.
  copy_at(apps / "old/Inputs/keyboard.cfg", "sibling", 3);
  copy_at(apps / "new/Inputs/keyboard.cfg", "this installation", 3);
  copy_at(tmp / "engine/Inputs/keyboard.cfg", "engine's", 3);

  adopt_own_inputs_for(tmp / "engine/kelvara", running);
  EXPECT_EQ(read_file(own_keyboard), "this installation");
}

TEST_F(OwnInputs, OnlyRegularFilesTakePart) {
  write_file(apps / "old/kelvara", "");
  write_file(apps / "older/kelvara", "");
  // A folder and a dangling link take the places of the two sibling copies. Both are passed over,
  // which leaves the 100-minute-old file in the home's content folder as the source.
  fs::create_directories(apps / "old/Inputs/keyboard.cfg");
  fs::create_directories(apps / "older/Inputs");
  fs::create_symlink(tmp / "nowhere", apps / "older/Inputs/keyboard.cfg");
  copy_at(home / ".kelvara/content/Inputs/keyboard.cfg", "home content", 100);

  adopt_own_inputs_for(std::nullopt, running);
  EXPECT_EQ(read_file(own_keyboard), "home content");
}

TEST_F(OwnInputs, NothingIsAdoptedWithAContentFolderGiven) {
  write_file(apps / "old/kelvara", "");
  copy_at(apps / "old/Inputs/keyboard.cfg", "sibling", 0);
  ScopedEnv flag("RUVO_CONTENT", (tmp / "content").string());
  // No flag reset is needed before this call, because nothing has looked at the flags since SetUp.
  adopt_own_inputs_for(std::nullopt, running);
  // The given folder is not even created, so the call leaves no trace in either place.
  EXPECT_FALSE(fs::exists(tmp / "content"));
  EXPECT_FALSE(fs::exists(own_keyboard));
}

}  // namespace
