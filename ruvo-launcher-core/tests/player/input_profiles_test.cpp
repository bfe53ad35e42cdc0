// Controls profiles: names, the index, bus keys and the changes that touch
// only the index or a profile's folder.
#include <gtest/gtest.h>

#include "player/inputs_home.hpp"

namespace {

namespace ip = ruvo_launcher_lib::input_profiles;
using nlohmann::json;

// Tests the part of the profiles that moves no live input files. A profile is a folder below
// `profiles`, while `profiles.json` records the active one, the default and which bus uses which.
// Renaming and deleting must change both together, so the tests read the index and the folders
// again after a change. Names given by a caller are trimmed and compared without case, and
// failures come back as results whose message is checked word for word.
class InputProfiles : public InputsHome {};

// Builds names of an exact length; `n` counts pieces, not bytes, so 40 times a two-byte letter
// gives 80 bytes.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace

TEST_F(InputProfiles, NamesFollowTheRules) {
  // The limit counts characters. Checks apply to the trimmed name, which is why " .. " is refused
  // like "..". Some literals are split after a hex escape because the next letter would be read as
  // part of it: "\x01b" is the single character 0x1B.
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {repeat("\xC3\xA9", 40), true},  // 40 characters, 80 bytes
      {repeat("\xC3\xA9", 41), false},
      {repeat("a", 40), true},
      {"  Bus  ", true},
      {".hidden", true},
      {"Mit Leerzeichen", true},
      {".", false},
      {"..", false},
      {" .. ", false},
      {"a:b", false},
      {"a/b", false},
      {"a\\b", false},
      {"a\x01" "b", false},
      {"a\xC2\x85" "b", false},  // U+0085
      {"a*b", false},
      {"a\"b", false},
      {"", false},
      {"   ", false},
      {"\xE3\x80\x80", false},  // only Unicode white space
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ip::name_ok(c.name), c.ok) << c.name;
  // The path is built from the trimmed name, so both spellings lead to one folder.
  EXPECT_EQ(ip::folder(inputs(), "  Bus  "), profile("Bus"));
}

TEST_F(InputProfiles, BusKeysAreEqualAcrossBackslashesCapitalsAndBlanks) {
  EXPECT_EQ(ip::bus_key("  Vehicles\\MAN_SD\\SD200.bus \t"), "vehicles/man_sd/sd200.bus");
  // A key turned into a key again stays the same, so a stored one can be looked up as it stands.
  EXPECT_EQ(ip::bus_key("vehicles/man_sd/sd200.bus"), "vehicles/man_sd/sd200.bus");
  // Lower-casing reaches beyond ASCII here: Ü (C3 9C) becomes ü (C3 BC).
  EXPECT_EQ(ip::bus_key("Vehicles\\\xC3\x9C" "BERLAND.bus"), "vehicles/\xC3\xBC" "berland.bus");
}

TEST_F(InputProfiles, ListShowsFoldersSortedAndAMissingOrBrokenIndexAsEmpty) {
  std::filesystem::create_directories(profile("beta"));
  std::filesystem::create_directories(profile("Alpha"));
  ruvo_testing::write_file(inputs() / "profiles" / "plain.txt", "x");
  // The plain file beside the folders is no profile and is not listed.
  EXPECT_EQ(ip::list_in(inputs()), (json{{"profiles", {"Alpha", "beta"}},
                                         {"active", nullptr},
                                         {"default", nullptr},
                                         {"buses", json::object()}}));

  // JSON cut off in the middle. Reading takes it as an empty index instead of failing.
  ruvo_testing::write_file(inputs() / "profiles.json", "{\"active\": ");
  EXPECT_EQ(ip::list_in(inputs())["active"], nullptr);
  ASSERT_TRUE(ip::assign_in(inputs(), "Vehicles\\A.bus", "beta"));
  // The file that did not read is kept aside, not silently lost.
  EXPECT_EQ(text(inputs() / "profiles.json.broken"), "{\"active\": ");
  // Compared as text to fix the layout: two blanks of indent, no newline at the end, and the bus
  // stored under its key, not as it was passed in.
  EXPECT_EQ(text(inputs() / "profiles.json"),
            "{\n  \"active\": null,\n  \"default\": null,\n  \"buses\": {\n    \"vehicles/a.bus\": \"beta\"\n  }\n}");
  // No profile means the bus's entry is removed. The index then equals an empty one.
  ASSERT_TRUE(ip::assign_in(inputs(), "vehicles/a.bus", std::nullopt));
  ASSERT_TRUE(ip::assign_in(inputs(), "vehicles/a.bus", std::nullopt));  // none there: still fine
  EXPECT_EQ(ip::read(inputs()), ip::Index{});
}

TEST_F(InputProfiles, RenameTakesActiveDefaultAndBusesAlong) {
  std::filesystem::create_directories(profile("home"));
  std::filesystem::create_directories(profile("Night"));
  ASSERT_TRUE(ip::write(inputs(), {"home", "home", {{"a.bus", "home"}, {"b.bus", "Night"}}}));

  // The rows build on each other: the first changes only the case, which is no clash with itself,
  // and the later ones start from "HOME". "night" is refused because of "Night". The message for "
  // gone " repeats the name with its blanks, as the caller gave it.
  const struct {
    std::string from, to, error;
  } cases[] = {
      {"home", "HOME", ""},
      {"HOME", "night", "there is a profile night already"},
      {"HOME", "a:b", "a profile's name: up to 40 characters, none of / \\ : * ? \" < > |"},
      {" gone ", "x", "no profile  gone "},
      {"HOME", "  Heim  ", ""},
  };
  for (const auto& c : cases) {
    auto done = ip::rename_in(inputs(), c.from, c.to);
    EXPECT_EQ(done ? "" : done.error().message, c.error) << c.from << " -> " << c.to;
  }
  // Everything that pointed to the renamed profile follows through both renames, while the bus of
  // "Night" stays.
  EXPECT_EQ(ip::read(inputs()), (ip::Index{"Heim", "Heim", {{"a.bus", "Heim"}, {"b.bus", "Night"}}}));
  EXPECT_EQ(ip::names(inputs()), (std::vector<std::string>{"Heim", "Night"}));
}

TEST_F(InputProfiles, DeleteAssignAndDefaultCheckTheirProfile) {
  for (const char* name : {"a", "b", "c"}) std::filesystem::create_directories(profile(name));
  // "a" is active and so protected. "b" is both the default and the profile of a bus, so deleting
  // it has to clear two places.
  ASSERT_TRUE(ip::write(inputs(), {"a", "b", {{"x.bus", "b"}, {"y.bus", "c"}}}));

  EXPECT_EQ(ip::remove_in(inputs(), " a ").error().message,
            "the profile in use cannot be deleted: switch to another one first");
  EXPECT_EQ(ip::remove_in(inputs(), "zz").error().message, "no profile zz");
  EXPECT_EQ(ip::assign_in(inputs(), "  ", "a").error().message, "no bus chosen");
  EXPECT_EQ(ip::assign_in(inputs(), "x.bus", " zz ").error().message, "no profile  zz ");
  EXPECT_EQ(ip::set_default_in(inputs(), "zz").error().message, "no profile zz");

  // A leftover under the name a delete uses must not block the next one; the listing below shows
  // that it goes too.
  ruvo_testing::write_file(inputs() / ".b.deleted" / "old", "left by a delete that stopped");
  ASSERT_TRUE(ip::remove_in(inputs(), "b"));
  // The default and the entry for `x.bus` went with "b"; the active profile and the other bus are
  // untouched.
  EXPECT_EQ(ip::read(inputs()), (ip::Index{"a", std::nullopt, {{"y.bus", "c"}}}));
  EXPECT_EQ(listing(inputs()), "profiles\nprofiles.json\nprofiles/a\nprofiles/c\n");

  ASSERT_TRUE(ip::set_default_in(inputs(), " c "));
  EXPECT_EQ(ip::read(inputs()).default_name, "c");
  ASSERT_TRUE(ip::set_default_in(inputs(), std::nullopt));
  EXPECT_EQ(ip::read(inputs()).default_name, std::nullopt);
}

TEST_F(InputProfiles, AFailedIndexWriteLeavesTheFolderWhereItWas) {
  std::filesystem::create_directories(profile("a"));
  std::filesystem::create_directories(profile("b"));
  // A non-empty folder where the index must go.
  ruvo_testing::write_file(inputs() / "profiles.json" / "x", "");
  // Neither change can be recorded, so neither may show on disk: "a" has kept its name and "b" is
  // still listed.
  EXPECT_FALSE(ip::rename_in(inputs(), "a", "z"));
  EXPECT_FALSE(ip::remove_in(inputs(), "b"));
  EXPECT_EQ(ip::names(inputs()), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(std::filesystem::exists(inputs() / ".b.deleted"));
}
