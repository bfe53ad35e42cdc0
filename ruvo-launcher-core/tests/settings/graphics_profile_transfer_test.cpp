/*
 * Checks how a graphics profile travels as a single JSON file. checked_graphics filters and
 * converts the values, import_graphics_profile reads a file and stores it under a free name, and
 * export_graphics_profile writes a stored profile out again. The SettingsHome tests work on real
 * files, so what one call stores is seen by the next call in the same test. Refusals are mostly
 * compared by their exact message, and the tests also look at what a refusal leaves on disk.
 */
#include <gtest/gtest.h>

#include "ruvo_launcher_lib/settings/graphics_profile_transfer.hpp"
#include "ruvo_launcher_lib/settings/graphics_profiles.hpp"
#include "settings/settings_home.hpp"

using namespace ruvo_launcher_lib::graphics_profiles;
using nlohmann::json;
namespace fs = std::filesystem;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

namespace {

// dump() escapes control characters, so a name containing \x01 still gives valid JSON and reaches
// the name cleaning instead of failing in the parser.
std::string profile_document(const std::string& name, const json& graphics) {
  return json{{"name", name}, {"graphics", graphics}}.dump();
}

}  // namespace

TEST(CheckedGraphics, ValuesMustFitTheirSetting) {
  // A null error marks an accepted case, and only then is kept compared.
  struct Case { json graphics; json kept; const char* error; };
  // Number text is converted for some keys only: msaa "4" becomes 4 and min_obj_size "0.01"
  // becomes 0.01, while view_distance "1500" stays text. Unsupported keys such as language are
  // dropped silently, but when nothing else is left the profile is refused. One bad value refuses
  // the whole profile, and number text must match exactly: " 4" and "4x" both fail.
  const Case cases[] = {
      {{{"msaa", "4"}, {"render_scale", 1}, {"language", "DEU"}}, {{"msaa", 4}, {"render_scale", 1}}, nullptr},
      {{{"view_distance", "1500"}, {"max_obj_dist", 900.5}}, {{"view_distance", "1500"}, {"max_obj_dist", 900.5}},
       nullptr},
      {{{"reflections", true}, {"min_obj_size", "0.01"}}, {{"reflections", true}, {"min_obj_size", 0.01}}, nullptr},
      {{{"language", "DEU"}}, nullptr, "The file contains no supported graphics settings."},
      {json::object(), nullptr, "The file contains no supported graphics settings."},
      {json::array(), nullptr, "Invalid graphics profile file."},
      {{{"vsync", "yes"}}, nullptr, "Invalid graphics profile value: vsync."},
      {{{"msaa", " 4"}}, nullptr, "Invalid graphics profile value: msaa."},
      {{{"msaa", "4x"}}, nullptr, "Invalid graphics profile value: msaa."},
      {{{"msaa", true}}, nullptr, "Invalid graphics profile value: msaa."},
      {{{"graphics", std::string(129, 'a')}}, nullptr, "Invalid graphics profile value: graphics."},
      {{{"graphics", "a\nb"}}, nullptr, "Invalid graphics profile value: graphics."},
      {{{"graphics", 3}}, nullptr, "Invalid graphics profile value: graphics."},
  };
  for (const Case& c : cases) {
    auto checked = checked_graphics(c.graphics);
    if (c.error == nullptr) {
      ASSERT_TRUE(checked) << c.graphics << ": " << ruvo_cfg::err(checked.error());
      EXPECT_EQ(*checked, c.kept);
    } else {
      ASSERT_FALSE(checked) << c.graphics;
      EXPECT_EQ(checked.error().message, c.error);
    }
  }
  // The accepting side of the length limit: 129 characters are refused in the table, 128 pass.
  EXPECT_TRUE(checked_graphics(json{{"graphics", std::string(128, 'a')}}));
}

TEST_F(SettingsHome, ImportFindsAFreeName) {
  const fs::path source = home_ / "in.json";
  write_file(source, profile_document("Night", {{"msaa", 4}}));
  // The same file is imported three times. Equal contents are not merged; each import becomes a
  // profile of its own.
  EXPECT_EQ(*import_graphics_profile(source), "Night");
  EXPECT_EQ(*import_graphics_profile(source), "Night (2)");
  EXPECT_EQ(*import_graphics_profile(source), "Night (3)");

  const std::string forty(40, 'n');
  write_file(source, profile_document(forty, {{"msaa", 4}}));
  EXPECT_EQ(*import_graphics_profile(source), forty);
  // The suffix counts towards the limit of 40 characters: " (2)" takes 4, so the name is cut to 36
  // before it is added.
  EXPECT_EQ(*import_graphics_profile(source), std::string(36, 'n') + " (2)");

  write_file(source, profile_document("  \tDay\x01  ", {{"msaa", 2}}));
  EXPECT_EQ(*import_graphics_profile(source), "Day");
  // Three Night profiles, two with the long name and one Day.
  EXPECT_EQ(ruvo_launcher_lib::graphics_profiles::graphics_profiles().size(), 6U);
}

TEST_F(SettingsHome, ImportRefusesWhatItCannotUse) {
  const fs::path source = home_ / "in.json";
  struct Case { std::string bytes; const char* error; };
  // In these raw strings \t is a JSON escape, so the blank name is valid JSON and is refused by
  // the name rule, not by the parser. The "[]" case parses as well, but is no object.
  const Case cases[] = {
      {"{", "Invalid graphics profile file."},
      {"[]", "Invalid graphics profile file."},
      {R"({"graphics": {"msaa": 4}})", "Invalid graphics profile file."},
      {R"({"name": 5, "graphics": {"msaa": 4}})", "Invalid graphics profile file."},
      {R"({"name": "Night"})", "Invalid graphics profile file."},
      {R"({"name": " \t ", "graphics": {"msaa": 4}})", "Give the profile a name."},
      {R"({"name": "Night", "graphics": {"vsync": "yes"}})", "Invalid graphics profile value: vsync."},
  };
  for (const Case& c : cases) {
    write_file(source, c.bytes);
    auto imported = import_graphics_profile(source);
    ASSERT_FALSE(imported) << c.bytes;
    EXPECT_EQ(imported.error().message, c.error);
  }
  // A file that cannot be read is an error too; its message is left open here.
  EXPECT_FALSE(import_graphics_profile(home_ / "missing.json"));
  // None of the refused files may have left a profile behind, not even those with a usable name.
  EXPECT_TRUE(ruvo_launcher_lib::graphics_profiles::graphics_profiles().empty());
}

TEST_F(SettingsHome, ImportReadsAtMost64KiB) {
  const fs::path source = home_ / "in.json";
  std::string document = profile_document("Big", {{"msaa", 4}});
  // Blanks after a JSON value are legal, so the padding brings the file to exactly 65536 bytes
  // without changing what it says.
  document.append(64 * 1024 - document.size(), ' ');
  write_file(source, document);
  EXPECT_EQ(*import_graphics_profile(source), "Big");

  // One byte over the limit, and still valid JSON, so only the size can be the reason for the
  // refusal.
  write_file(source, document + " ");
  auto refused = import_graphics_profile(source);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Graphics profile files must not exceed 64 KiB.");
}

TEST_F(SettingsHome, ExportWritesTheCheckedProfileWhole) {
  ASSERT_TRUE(save_graphics_profile("Night", json{{"msaa", 4}, {"render_scale", "0.75"}}));
  const fs::path out = home_ / "out" / "graphics-profile.json";
  // The destination already exists, so the export has to replace its contents.
  write_file(out, "older");
  ASSERT_TRUE(export_graphics_profile("Night", out));
  EXPECT_EQ(read_file(out), profile_text("Night", json{{"msaa", 4}, {"render_scale", "0.75"}}));
  // Counts what lies beside the exported file: a single entry means that no temporary file was
  // left there.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(out.parent_path())) ++entries;
  EXPECT_EQ(entries, 1U);

  // Imported again, it is the same profile under a free name.
  EXPECT_EQ(*import_graphics_profile(out), "Night (2)");
  EXPECT_EQ(ruvo_launcher_lib::graphics_profiles::graphics_profiles()["Night (2)"], ruvo_launcher_lib::graphics_profiles::graphics_profiles()["Night"]);

  // No profile called Day was ever saved. The name is looked up in the store, whatever the
  // destination already holds.
  auto gone = export_graphics_profile("Day", out);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "The graphics profile no longer exists.");

  // A stored value that no longer passes the check (a file from an older
  // version) is not exported, and the destination stays as it was.
  ASSERT_TRUE(write_graphics_profile(ruvo_launcher_lib::data_dir(), "Odd", json{{"vsync", "sometimes"}}));
  // The file from the first export is still at this destination, which lets the check below notice
  // a write that came before the refusal.
  auto odd = export_graphics_profile("Odd", out);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().message, "Invalid graphics profile value: vsync.");
  EXPECT_EQ(read_file(out), profile_text("Night", json{{"msaa", 4}, {"render_scale", "0.75"}}));

  // A destination that cannot be replaced leaves no temporary file behind.
  const fs::path folder_in_the_way = home_ / "out" / "taken";
  // The file inside makes "taken" a folder that is not empty, so a file cannot be moved over it.
  write_file(folder_in_the_way / "x", "");
  EXPECT_FALSE(export_graphics_profile("Night", folder_in_the_way));
  entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(out.parent_path())) ++entries;
  // The first export and the "taken" folder, nothing else.
  EXPECT_EQ(entries, 2U);
}
