/*
 * Checks how graphics profiles are kept, one JSON file each, in the graphics_profiles folder of
 * the data directory: how a name becomes a file name, what saving keeps and how the older single
 * graphics_profiles.json is split up. The tests also read and write the folder directly, so they
 * fix the form on disk and not just a round trip. Listing is not read-only: it can rename files,
 * and the listing test relies on that.
 */
#include <gtest/gtest.h>

#include "ruvo_launcher_lib/settings/graphics_profiles.hpp"
#include "settings/settings_home.hpp"

using namespace ruvo_launcher_lib::graphics_profiles;
using nlohmann::json;
namespace fs = std::filesystem;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

namespace {

// Sorted because a directory iterator promises no order. With the error code, a folder that cannot
// be opened gives an empty list instead of an exception.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(GraphicsProfileFile, NamesCarryTheirHash) {
  struct Case { std::string name; const char* file; };
  // The slash in "a/b" turns into "_", so a profile name cannot reach into a subfolder.
  const Case cases[] = {
      {"abc", "abc-0541574b.json"},
      {"Night", "Night-bd401f61.json"},
      {"a/b", "a_b-0468cf61.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(graphics_profile_file("/d", c.name), fs::path("/d/graphics_profiles") / c.file);
  // Forbidden and control characters become "_"; blanks and points go at the ends.
  const std::string cleaned = graphics_profile_file("/d", " .a:b\x01?. ").filename().string();
  // The 14 characters cut off are the dash, eight hash digits and ".json" (1 + 8 + 5). Of the
  // name, " ." goes at the front and ". " at the end; then ":", \x01 and "?" each become "_",
  // which gives "a_b__".
  EXPECT_EQ(cleaned.substr(0, cleaned.size() - 14), "a_b__");
  // A name of points alone is stripped to nothing, so the file name begins with the dash before
  // the hash and cannot mean the parent folder.
  EXPECT_EQ(graphics_profile_file("/d", "..").filename().string().front(), '-');
}

TEST_F(SettingsHome, SavedProfilesKeepOnlyGraphicsKeys) {
  // The returned name is the cleaned one under which the profile is stored, and it can differ from
  // the name passed in.
  auto kept = save_graphics_profile("  Night  ", json{{"msaa", 4}, {"language", "DEU"}, {"vsync", true}});
  ASSERT_TRUE(kept) << ruvo_cfg::err(kept.error());
  EXPECT_EQ(*kept, "Night");
  const fs::path file = data() / "graphics_profiles" / "Night-bd401f61.json";
  // Fixes the exact bytes: two blanks per level, keys in alphabetical order and no line break at
  // the end.
  EXPECT_EQ(read_file(file),
            "{\n  \"graphics\": {\n    \"msaa\": 4,\n    \"vsync\": true\n  },\n  \"name\": \"Night\"\n}");

  // Saving again replaces; settings that are no object make an empty profile.
  ASSERT_TRUE(save_graphics_profile("Night", json{{"msaa", 8}}));
  ASSERT_TRUE(save_graphics_profile("Empty", json::array()));
  const auto profiles = ruvo_launcher_lib::graphics_profiles::graphics_profiles();
  EXPECT_EQ(profiles, (std::map<std::string, json>{{"Empty", json::object()}, {"Night", {{"msaa", 8}}}}));
  // Two files after three saves: the same name leads to the same file, so the second Night
  // replaced the first.
  EXPECT_EQ(files_in(data() / "graphics_profiles").size(), 2U);

  EXPECT_EQ(*save_graphics_profile(std::string(50, 'x'), json::object()), std::string(40, 'x'));
  // Characters, not bytes, are counted.
  std::string umlauts;
  // Each character is two bytes in UTF-8, 90 bytes in all. A cut after 40 bytes would leave only
  // 20 characters, not the 40 expected below.
  for (int i = 0; i < 45; ++i) umlauts += "\xC3\xA4";
  EXPECT_EQ(character_count(*save_graphics_profile(umlauts, json::object())), 40U);

  auto blank = save_graphics_profile(" \t\x01\x7f ", json::object());
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message, "Give the profile a name.");
}

TEST_F(SettingsHome, DeletingAMissingProfileSucceeds) {
  ASSERT_TRUE(save_graphics_profile("Night", json{{"msaa", 4}}));
  ASSERT_TRUE(delete_graphics_profile("Night"));
  // The file is already gone, and the call still reports success.
  ASSERT_TRUE(delete_graphics_profile("Night"));
  EXPECT_TRUE(ruvo_launcher_lib::graphics_profiles::graphics_profiles().empty());
}

TEST_F(SettingsHome, ListingSkipsForeignFilesAndRenamesMovedOnes) {
  const fs::path dir = data() / "graphics_profiles";
  // Each file here fails in its own way: no JSON, no object, no name, and an extension in
  // capitals. Only other.json is a usable profile, but under a file name that does not belong to
  // "Day".
  write_file(dir / "broken.json", "{");
  write_file(dir / "list.json", "[]");
  write_file(dir / "noname.json", R"({"graphics": {}})");
  write_file(dir / "CAPS.JSON", R"({"name": "Caps", "graphics": {}})");
  write_file(dir / "other.json", R"({"name": "Day", "graphics": {"msaa": 2}})");
  // This call does the renaming that the next two checks look for.
  EXPECT_EQ(ruvo_launcher_lib::graphics_profiles::graphics_profiles(), (std::map<std::string, json>{{"Day", {{"msaa", 2}}}}));
  EXPECT_TRUE(fs::exists(graphics_profile_file(data(), "Day")));
  EXPECT_FALSE(fs::exists(dir / "other.json"));

  // Where the proper name is taken, the copy is left alone and not listed.
  write_file(dir / "copy.json", R"({"name": "Day", "graphics": {"msaa": 16}})");
  // copy.json claims the same name with msaa 16; the 2 shows that the properly named file wins.
  EXPECT_EQ(ruvo_launcher_lib::graphics_profiles::graphics_profiles()["Day"], (json{{"msaa", 2}}));
  EXPECT_TRUE(fs::exists(dir / "copy.json"));
}

TEST_F(SettingsHome, TheOldProfileFileIsSplitOnce) {
  // An old file that holds no object cannot be split. It stays in place under its own name, and
  // listing carries on without it.
  write_file(data() / "graphics_profiles.json", "[1]");
  EXPECT_TRUE(ruvo_launcher_lib::graphics_profiles::graphics_profiles().empty());
  EXPECT_TRUE(fs::exists(data() / "graphics_profiles.json"));

  write_file(data() / "graphics_profiles.json",
             R"({"Day": {"msaa": 2, "language": "DEU"}, "Night": {"msaa": 4}})");
  // Saving also triggers the split. It has to happen before the new profile is written, or the old
  // Night with msaa 4 would overwrite the 16.
  ASSERT_TRUE(save_graphics_profile("Night", json{{"msaa", 16}}));
  EXPECT_FALSE(fs::exists(data() / "graphics_profiles.json"));
  EXPECT_TRUE(fs::exists(data() / "graphics_profiles.json.migrated"));
  // Moved as it was, unfiltered; the profile saved after the split wins.
  EXPECT_EQ(ruvo_launcher_lib::graphics_profiles::graphics_profiles(), (std::map<std::string, json>{{"Day", {{"language", "DEU"}, {"msaa", 2}}},
                                                              {"Night", {{"msaa", 16}}}}));
}
