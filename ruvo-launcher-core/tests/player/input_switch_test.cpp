// Moving input files between the input folder and the profiles: creating,
// switching, the switch before a drive, failures undone, links not followed.
#include <gtest/gtest.h>

#include <functional>

#include "player/inputs_home.hpp"

namespace {

namespace ip = ruvo_launcher_lib::input_profiles;

// Follows the two live files, `keyboard.cfg` and `gamectrler.cfg`, on their way between the input
// folder and the profiles. A switch saves the live files to the active profile, places those of
// the chosen one and records it in the index; if a step fails, files and index must be as before.
// `other()` is a second place where live files may lie, and the newer copy counts. Most tests set
// up live files, create a first profile and then switch, because what gets saved depends on which
// profile is active.
class InputSwitch : public InputsHome {
 protected:
  // Members are made in this order and destroyed in reverse: the installation needs this folder's
  // path, and the variable below needs the installation's.
  ruvo_testing::TempDir tmp_;
  // Its keyboard file has a text of its own, so a test can tell when the installation's copy was
  // used.
  std::filesystem::path game_ = ruvo_testing::make_installation(
      tmp_.path() / "RUVO 2", ruvo_testing::InstallationSpec{}.with_file("Inputs/keyboard.cfg", "ORIGINAL"));
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", game_.string()};
};

}  // namespace

TEST_F(InputSwitch, AFirstProfileNotNamedDefaultAlsoKeepsTheLiveFilesAsDefault) {
  live("K", "C");
  ASSERT_TRUE(ip::create_in(inputs(), other(), "Work"));
  // The profile called "Default" is only a copy under that name; the index still has no default.
  EXPECT_EQ(ip::read(inputs()), (ip::Index{"Work", std::nullopt, {}}));
  for (const char* name : {"Default", "Work"}) {
    EXPECT_EQ(text(profile(name) / "keyboard.cfg"), "K");
    EXPECT_EQ(text(profile(name) / "gamectrler.cfg"), "C");
  }
  EXPECT_EQ(text(inputs() / "keyboard.cfg"), "K");
  // Names clash without regard to case, though the message repeats the name as given.
  EXPECT_EQ(ip::create_in(inputs(), other(), "work").error().message, "there is a profile work already");
}

// "default" already matches the name of the extra copy when case is ignored, so no second profile
// is made.
TEST_F(InputSwitch, AFirstProfileNamedDefaultInSmallLettersIsTheOnlyOne) {
  live("K", "C");
  ASSERT_TRUE(ip::create_in(inputs(), other(), "default"));
  EXPECT_EQ(ip::read(inputs()), (ip::Index{"default", std::nullopt, {}}));
  EXPECT_EQ(ip::names(inputs()), (std::vector<std::string>{"default"}));
}

TEST_F(InputSwitch, SwitchingSavesTheActiveProfileAndPlacesTheOther) {
  live("K1", "C1");
  ASSERT_TRUE(ip::create_in(inputs(), other(), "one"));
  profile_with("two", "K2", "C2");
  // Edited after "one" was created, so the new text can only reach that profile when the switch
  // saves it.
  live("K1 edited", "C1");
  ASSERT_TRUE(ip::switch_in(inputs(), other(), " two "));
  EXPECT_EQ(text(profile("one") / "keyboard.cfg"), "K1 edited");
  EXPECT_EQ(text(inputs() / "keyboard.cfg"), "K2");
  EXPECT_EQ(text(inputs() / "gamectrler.cfg"), "C2");
  EXPECT_EQ(ip::read(inputs()).active, "two");
  // The full listing also proves that no temporary or backup file stays behind.
  EXPECT_EQ(listing(inputs()),
            "gamectrler.cfg\nkeyboard.cfg\nprofiles\nprofiles.json\nprofiles/Default\nprofiles/Default/gamectrler.cfg\n"
            "profiles/Default/keyboard.cfg\nprofiles/one\nprofiles/one/gamectrler.cfg\nprofiles/one/keyboard.cfg\n"
            "profiles/two\nprofiles/two/gamectrler.cfg\nprofiles/two/keyboard.cfg\n");
  EXPECT_EQ(ip::switch_in(inputs(), other(), "three").error().message, "no profile three");
}

TEST_F(InputSwitch, MissingFilesOfAProfileAreFilledIn) {
  live("K", "C");
  ASSERT_TRUE(ip::create_in(inputs(), other(), "Default"));
  // A profile folder without files. If nothing were filled in, the previous profile's "K" and "C"
  // would stay live under the new name.
  std::filesystem::create_directories(profile("bare"));
  ASSERT_TRUE(ip::switch_in(inputs(), other(), "bare"));
  // No controller file: an empty one; no keyboard file: the installation's.
  EXPECT_EQ(text(inputs() / "gamectrler.cfg"), "");
  EXPECT_EQ(text(inputs() / "keyboard.cfg"), "ORIGINAL");
}

TEST_F(InputSwitch, LiveFilesEndNewerThanTheContentFoldersCopies) {
  live("K", "C");
  ASSERT_TRUE(ip::create_in(inputs(), other(), "Default"));
  profile_with("b", "KB", "CB");
  // The content folder's copies, far in the future: the placed files must still win.
  ruvo_testing::write_file(other() / "keyboard.cfg", "RIVAL");
  ruvo_testing::write_file(other() / "gamectrler.cfg", "RIVAL");
  // An hour ahead, so a file placed with the current time would be older than the rival copies and
  // lose to them.
  const time_t future = ::time(nullptr) + 3600;
  set_mtime(other() / "keyboard.cfg", future);
  set_mtime(other() / "gamectrler.cfg", future);
  ASSERT_TRUE(ip::switch_in(inputs(), other(), "b"));
  for (const char* name : {"keyboard.cfg", "gamectrler.cfg"}) {
    // Placed files are dated at least a full second after the rival, which keeps them newer even
    // where only whole seconds are compared.
    EXPECT_GE(mtime(inputs() / name).tv_sec, future + 1) << name;
  }
  // The rival copies were newer than the live ones: they were what the profile held.
  EXPECT_EQ(text(profile("Default") / "keyboard.cfg"), "RIVAL");
}

TEST_F(InputSwitch, AFailedPlacingPutsTheLiveFilesBackAndKeepsTheIndex) {
  live("K", "C");
  ASSERT_TRUE(ip::create_in(inputs(), other(), "Default"));
  profile_with("b", "KB", "CB");
  std::filesystem::remove(inputs() / "gamectrler.cfg");
  // A folder with something in it cannot be replaced by a file, so placing the controller file
  // fails while the keyboard file alone could be placed.
  ruvo_testing::write_file(inputs() / "gamectrler.cfg" / "blocker", "");
  const std::string index = text(inputs() / "profiles.json");
  EXPECT_FALSE(ip::switch_in(inputs(), other(), "b"));
  EXPECT_EQ(text(inputs() / "keyboard.cfg"), "K");
  // Compared as text: the old profile must still be recorded as active, since its files are the
  // live ones again.
  EXPECT_EQ(text(inputs() / "profiles.json"), index);
  EXPECT_FALSE(std::filesystem::exists(inputs() / "keyboard.cfg.bak"));
  EXPECT_FALSE(std::filesystem::exists(inputs() / "keyboard.cfg.tmp"));
  EXPECT_FALSE(std::filesystem::exists(inputs() / "gamectrler.cfg.tmp"));
}

TEST_F(InputSwitch, AFailedCreateLeavesNoFolder) {
  live("K", "C");
  // The index cannot be written over this folder, so creating fails at a point where profile
  // folders may already exist.
  ruvo_testing::write_file(inputs() / "profiles.json" / "blocker", "");
  EXPECT_FALSE(ip::create_in(inputs(), other(), "Work"));
  // Neither "Work" nor the extra "Default" may remain.
  EXPECT_EQ(ip::names(inputs()), std::vector<std::string>{});
  EXPECT_EQ(text(inputs() / "keyboard.cfg"), "K");
}

TEST_F(InputSwitch, LiveFilesOfNoProfileAreKeptBeforeASwitch) {
  // profiles.json lost: the edited live files go to a new profile, not away.
  std::filesystem::create_directories(profile("Default"));
  profile_with("b", "KB", "CB");
  live("EDITED", "C");
  ASSERT_TRUE(ip::switch_in(inputs(), other(), "b"));
  // "Default" exists already, even if empty, so the live files go under the next free name instead
  // of into it.
  EXPECT_EQ(text(profile("Default (2)") / "keyboard.cfg"), "EDITED");
  EXPECT_EQ(ip::read(inputs()), (ip::Index{"b", std::nullopt, {}}));
  EXPECT_EQ(text(inputs() / "keyboard.cfg"), "KB");
}

TEST_F(InputSwitch, TheSwitchBeforeADriveFollowsTheBusThenTheDefault) {
  live("K", "C");
  ASSERT_TRUE(ip::create_in(inputs(), other(), "Default"));
  ASSERT_TRUE(ip::set_default_in(inputs(), "Default"));
  profile_with("city", "KC", "CC");
  profile_with("gone", "KG", "CG");
  ASSERT_TRUE(ip::assign_in(inputs(), "Vehicles\\City\\c.bus", "city"));
  ASSERT_TRUE(ip::assign_in(inputs(), "Vehicles\\Gone\\g.bus", "gone"));
  // The index still sends the bus to "gone", but there is no folder to switch to.
  std::filesystem::remove_all(profile("gone"));

  // Rows share one state, so each starts from the profile the row before left active. A bus's own
  // profile comes first, then the default. A profile that is gone causes no switch, not even to
  // the default. With no bus the default is placed, and the last row finds it already in use.
  const struct {
    const char* bus;
    std::optional<std::string> switched;
    const char* keyboard;
  } cases[] = {
      {" vehicles/CITY/C.BUS ", "city", "KC"},
      {"Vehicles\\City\\c.bus", std::nullopt, "KC"},  // already in use
      {"Vehicles\\Gone\\g.bus", std::nullopt, "KC"},  // its folder was removed by hand
      {"", "Default", "K"},
      {"Vehicles\\Other\\o.bus", std::nullopt, "K"},
  };
  for (const auto& c : cases) {
    auto switched = ip::for_bus_in(inputs(), other(), c.bus);
    // Not switching is a success with an empty value; only a failure to switch is an error.
    ASSERT_TRUE(switched) << c.bus << ": " << switched.error().message;
    EXPECT_EQ(*switched, c.switched) << c.bus;
    EXPECT_EQ(text(inputs() / "keyboard.cfg"), c.keyboard) << c.bus;
  }
  ASSERT_TRUE(ip::set_default_in(inputs(), std::nullopt));
  ASSERT_TRUE(ip::switch_in(inputs(), other(), "city"));
  // With neither a profile for the bus nor a default, the active profile stays.
  EXPECT_EQ(*ip::for_bus_in(inputs(), other(), "Vehicles\\Other\\o.bus"), std::nullopt);
}

TEST_F(InputSwitch, LiveFilesKeptOnTheWayNeverBecomeTheDefault) {
  // The live files of the time before profiles are kept as a profile; what the
  // player sets afterwards must survive the drive of a bus without a profile.
  const struct {
    const char* what;
    std::function<ruvo_cfg::Result<void>()> first_step;
  } ways[] = {
      {"a switch", [&] { return ip::switch_in(inputs(), other(), "b"); }},
      {"a new profile", [&] { return ip::create_in(inputs(), other(), "Work"); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    // Clears what the first way left behind; otherwise its "Default" and index would be there for
    // the second.
    std::filesystem::remove_all(inputs());
    live("BEFORE", "C");
    profile_with("b", "KB", "CB");
    ASSERT_TRUE(way.first_step());
    EXPECT_EQ(text(profile("Default") / "keyboard.cfg"), "BEFORE");
    // If the kept profile became the default, the drive below would place "BEFORE" over what was
    // set since.
    EXPECT_EQ(ip::read(inputs()).default_name, std::nullopt);
    live("SET SINCE", "C");
    auto switched = ip::for_bus_in(inputs(), other(), "Vehicles\\Other\\o.bus");
    ASSERT_TRUE(switched) << switched.error().message;
    EXPECT_EQ(*switched, std::nullopt);
    EXPECT_EQ(text(inputs() / "keyboard.cfg"), "SET SINCE");
  }
}

TEST_F(InputSwitch, NothingIsWrittenThroughALinkOutOfTheInputFolder) {
  live("K", "C");
  ruvo_testing::write_file(tmp_.path() / "outside" / "keyboard.cfg", "OUTSIDE");
  std::filesystem::create_directories(inputs() / "profiles");
  std::filesystem::create_directory_symlink(tmp_.path() / "outside", profile("linked"));
  EXPECT_FALSE(ip::create_in(inputs(), other(), "Linked"));  // clashes with the link's name
  ASSERT_TRUE(ip::create_in(inputs(), other(), "mine"));
  // The live files now belong to "linked", so the next save would have to go through the link.
  ASSERT_TRUE(ip::switch_in(inputs(), other(), "linked"));  // reading through it is fine
  EXPECT_EQ(text(inputs() / "keyboard.cfg"), "OUTSIDE");
  ruvo_testing::write_file(inputs() / "keyboard.cfg", "CHANGED");
  // Leaving "linked" means saving "CHANGED" into it, which would write outside the input folder.
  // The whole switch is refused.
  EXPECT_FALSE(ip::switch_in(inputs(), other(), "mine"));
  EXPECT_EQ(text(tmp_.path() / "outside" / "keyboard.cfg"), "OUTSIDE");

  // A live file that is a link is replaced, never written through.
  ruvo_testing::write_file(tmp_.path() / "elsewhere.cfg", "ELSEWHERE");
  // Makes "mine" active by hand, so the next switch saves to a real folder and only the live file
  // is a link.
  ASSERT_TRUE(ip::write(inputs(), {"mine", std::nullopt, {}}));
  std::filesystem::remove(inputs() / "keyboard.cfg");
  std::filesystem::create_symlink(tmp_.path() / "elsewhere.cfg", inputs() / "keyboard.cfg");
  profile_with("two", "K2", "C2");
  ASSERT_TRUE(ip::switch_in(inputs(), other(), "two"));
  EXPECT_EQ(text(tmp_.path() / "elsewhere.cfg"), "ELSEWHERE");
  EXPECT_EQ(text(inputs() / "keyboard.cfg"), "K2");
}

TEST_F(InputSwitch, BadNamesNeverReachTheDisk) {
  live("K", "C");
  // Covers both kinds of slash, a control character, a name one character over the limit and the
  // parent folder.
  for (const std::string& name : {std::string("a/b"), std::string("a\\b"), std::string("a\nb"), std::string(41, 'x'), std::string("..")}) {
    EXPECT_EQ(ip::create_in(inputs(), other(), name).error().message,
              "a profile's name: up to 40 characters, none of / \\ : * ? \" < > |")
        << name;
    EXPECT_FALSE(ip::switch_in(inputs(), other(), name)) << name;
  }
  // Not even the folder for profiles is made, so a name is checked before anything is written.
  EXPECT_FALSE(std::filesystem::exists(inputs() / "profiles"));
  EXPECT_FALSE(std::filesystem::exists(inputs() / "profiles.json"));
}
