// The Mods through the program, as a player would use the command line: the
// inbox installed with "mods", a removal through the command API's driver,
// the launcher's own files never listed, an archive's counts and a missing
// pack installed where the game looks for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_run.hpp"
#include "ruvo_testing/archive_writers.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using app_test::run_app;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

// Each test gets an installation and a separate content folder, which the environment variables
// name to the program. A snapshot of the installation before and after the test shows whether
// anything was written there, so each test checks that besides its own subject.
class CliMods : public ::testing::Test {
 protected:
  void SetUp() override {
    // Another map of the installation uses the scenery a mod brings along;
    // a bus of it borrows parts from a pack that is not installed.
    ruvo_testing::make_installation(
        game_, ruvo_testing::InstallationSpec().with_file("maps/Haselmark/tile_0_0.map", "Sceneryobjects/Town Stop/stop.sco\r\n"));
    // Counted from Vehicles\Alpha\model, the two steps up lead to Vehicles\Brakel_Missing, the
    // folder the last test installs.
    content::write_vehicle_folder(
        game_, {"Alpha",
                {{"alpha.bus", content::bus_text({.manufacturer = "K", .type_name = "Alpha", .model = "model\\model.cfg"})},
                 {"model/model.cfg", content::model_text({.borrowed = {"..\\..\\Brakel_Missing\\parts\\door.o3d"}})}}});
    // The snapshot comes last, or the files SetUp itself writes would count as changes.
    before_ = ruvo_testing::tree_snapshot(game_);
  }
  // This also runs when an ASSERT has ended the test's body early.
  void TearDown() override { EXPECT_EQ(ruvo_testing::tree_snapshot(game_), before_) << "the installation was written"; }

  // Each call is a run of its own, so what one command leaves for the next has to lie on disk.
  // Output that is no JSON comes back as a discarded value rather than as an exception.
  json answer(const std::string& name, const std::string& args = "{}") {
    const auto run = run_app({"--cli", name, args});
    EXPECT_EQ(run.code, 0) << name << ": " << run.err;
    return json::parse(run.out, nullptr, /*allow_exceptions=*/false);
  }
  // The ids keep the order of the answer, so comparing the whole vector also catches an extra or
  // repeated entry.
  static std::vector<std::string> ids(const json& status) {
    std::vector<std::string> out;
    for (const json& m : status["installed"]) out.push_back(m["id"]);
    return out;
  }
  json packs_of_alpha() {
    for (const json& v : answer("vehicles")) {
      if (v["folder"] == "Alpha") return v["missing_packs"];
    }
    // Null means that Alpha was not listed at all. It differs from an empty array, so a lost
    // vehicle cannot pass for one with no missing packs.
    return json();
  }

  ruvo_testing::TempDir home_;
  ruvo_testing::TempDir t_;
  // The order of these members matters: the folders are built from t_, and the environment values
  // below from the folders.
  fs::path game_ = t_ / "RUVO 2";
  fs::path content_ = t_ / "C";
  std::string before_;
  ScopedEnv env_home_{"HOME", home_.path().string()};
  ScopedEnv env_root_{"RUVO_ROOT", game_.string()};
  ScopedEnv env_bin_{"KELVARA_BIN", std::nullopt};
  ScopedEnv env_content_{"RUVO_CONTENT", content_.string()};
};

TEST_F(CliMods, AnInboxMapRemovedStaysRemoved) {
  // The archive is put into the content folder's Mods, the inbox, so the "mods" command finds it
  // without being given a path.
  ruvo_testing::ZipWriter()
      .stored("maps/TownMap/global.cfg", "map")
      .stored("maps/TownMap/tile_0_0.map", "Sceneryobjects/Town Stop/stop.sco\r\n")
      .stored("Sceneryobjects/Town Stop/stop.sco", "sco")
      .write(content_ / "Mods" / "TownMap.zip");
  const json installed = answer("mods");
  ASSERT_EQ(installed["installed_now"].size(), 1u) << installed;
  EXPECT_EQ(installed["installed_now"][0]["state"], "done") << installed;
  EXPECT_EQ(ids(installed), std::vector<std::string>{"TownMap"});

  const auto removed = app_test::run_program(RUVO_API_CALL, {"mod_remove", R"({"id":"TownMap"})"});
  ASSERT_EQ(removed.code, 0) << removed.err;
  EXPECT_EQ(json::parse(removed.out), "TownMap");
  EXPECT_FALSE(fs::exists(content_ / "maps" / "TownMap"));

  // The map is gone but its scenery stays, because Haselmark's tile in the installation names the
  // same stop.sco. It is now listed under an id beginning with "found:".
  EXPECT_EQ(ids(answer("mods")), std::vector<std::string>{"found:Sceneryobjects/Town Stop"});
  // Were the archive installed again by the poll or by the next listing, TownMap would be back in
  // the ids below.
  answer("poll", R"({"watch":0})");
  EXPECT_TRUE(fs::exists(content_ / "Sceneryobjects" / "Town Stop" / "stop.sco"));
  EXPECT_FALSE(fs::exists(content_ / "Mods" / "uninstalled"));
  EXPECT_EQ(ids(answer("mods")), std::vector<std::string>{"found:Sceneryobjects/Town Stop"});
}

TEST_F(CliMods, TheLaunchersOwnFilesAreNeverListed) {
  answer("save_keybindings", R"({"game":[],"vehicles":[]})");
  const json group = {{"name", "Own"}, {"vehicles", json::array({json::array({"Vehicles\\Alpha\\alpha.bus", 1})})}};
  // Haselmark itself lies in the installation, but its user list is saved under the content
  // folder, which thereby gets a maps/Haselmark folder that could be mistaken for a mod.
  answer("ai_lists_save", json{{"map", "maps\\Haselmark\\global.cfg"}, {"groups", {group}}, {"rules", json::array()}}.dump());
  // Without these files the empty lists below would prove nothing, so the test stops here if one
  // is missing.
  ASSERT_TRUE(fs::exists(content_ / "Inputs" / "keyboard.cfg"));
  ASSERT_TRUE(fs::exists(content_ / "maps" / "Haselmark" / "ailists_#user.cfg"));
  // The controls profiles, as the Controls page keeps them.
  ruvo_testing::write_file(content_ / "Inputs" / "profiles" / "City" / "keyboard.cfg", "x");
  ruvo_testing::write_file(content_ / "Inputs" / "profiles.json", R"({"profiles":["City"]})");
  EXPECT_EQ(ids(answer("mods")), std::vector<std::string>{});
  answer("ai_lists_reset", R"({"map":"maps\\Haselmark\\global.cfg"})");
  EXPECT_EQ(ids(answer("mods")), std::vector<std::string>{});
}

TEST_F(CliMods, AnArchiveCountsWithinItsTotalsAndAMissingPackInstalls) {
  ruvo_testing::write_7z(t_ / "Seven.7z", {{"Vehicles/Seven/s.bus", "bus", ruvo_testing::MemberKind::File, ""},
                                           {"Vehicles/Seven/model/m.cfg", "model", ruvo_testing::MemberKind::File, ""},
                                           {"readme.txt", "read me", ruvo_testing::MemberKind::File, ""}});
  const json seven = answer("install", json{{"path", (t_ / "Seven.7z").string()}}.dump());
  // Only the two files under Vehicles count, with 3 bytes of "bus" and 5 of "model" making 8.
  // Counting readme.txt too would give 3 files and 15 bytes.
  EXPECT_EQ(seven["files_done"], 2) << seven;
  EXPECT_EQ(seven["files_total"], 2) << seven;
  EXPECT_EQ(seven["bytes_done"], 8) << seven;
  EXPECT_EQ(seven["bytes_total"], 8) << seven;

  // The pack must be reported missing first, or the empty array at the end would say nothing about
  // the install. The inner braces make an array of one string.
  EXPECT_EQ(packs_of_alpha(), json({"Brakel_Missing"}));
  ruvo_testing::ZipWriter()
      .stored("Vehicles/Brakel_Missing/parts/door.o3d", "mesh")
      .stored("Vehicles/Brakel_Missing/parts/seat.o3d", "mesh")
      .write(t_ / "Brakel_Missing.zip");
  const json pack = answer("install", json{{"path", (t_ / "Brakel_Missing.zip").string()}}.dump());
  // Two files were unpacked, but the answer names their common folder once.
  EXPECT_EQ(pack["installed"], json({"Vehicles/Brakel_Missing"})) << pack;
  EXPECT_EQ(pack["kept_aside"], json::array()) << pack;
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Brakel_Missing" / "parts" / "door.o3d"));
  // Alpha lies in the installation and the pack in the content folder, so the borrowed door has to
  // be looked up across both.
  EXPECT_EQ(packs_of_alpha(), json::array());
}

}  // namespace
