// An installation as players copy it to a Linux disk: its top folders in the
// case the other disk gave them. Every listing and lookup that starts at a
// root's game folder must answer as over the installation in its own case.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "catalog/catalog_home.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_launcher_lib/catalog/maps.hpp"
#include "ruvo_launcher_lib/catalog/tutorials.hpp"
#include "ruvo_launcher_lib/catalog/vehicle_scan.hpp"
#include "ruvo_launcher_lib/catalog/weather_list.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_launcher_lib/install/installed.hpp"
#include "ruvo_launcher_lib/player/profiles.hpp"
#include "ruvo_launcher_lib/player/situations.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using namespace ruvo_launcher_lib;
using nlohmann::json;
using ruvo_testing::LetterCase;

// Fills an installation once and gathers the answers of all the listings into one JSON value, so
// that two installations can be compared with a single equality.
class InstallationInAnyCase : public CatalogHome {
 protected:
  // Everything a root's game folders can hold that the listings read.
  void fill(const fs::path& root) {
    content::MapFolder town;
    town.folder = "Town";
    town.global.name = "Town";
    town.global.entry_points = {{0, 1, 0, "Depot"}};
    town.ailists = std::vector<content::AiGroupSpec>{{"Depot", "Hofs\\town.hof", true, {"bus.bus"}, {}}};
    town.descriptions["ENG"] = {{"Old Town"}, {"A town"}};
    content::write_map(root, town);
    // This map lists no entry points in its global file, so they have to come from the objects on
    // its tile. That makes the listing follow paths out of the maps folder into the scenery
    // objects.
    content::MapFolder objects;
    objects.folder = "Objects";
    objects.global.tiles = content::square_of_tiles(1);
    objects.tiles["tile_0_0.map"] = content::town_tile(2000, 1, true);
    content::write_map(root, objects);
    content::write_town_objects(root);

    content::VehicleFolder city;
    city.folder = "City";
    // The paints are reached in steps: the bus names its model file, the model names the folder
    // Texture\Paints, and the file in there holds Red and Blue. A lookup that fails on the way
    // loses both.
    city.files["city.bus"] = content::bus_text(
        {.manufacturer = "Kelvara", .type_name = "City", .model = "model\\m.cfg", .numbers = "numbers.txt"});
    city.files["numbers.txt"] = "101\r\n";
    city.files["city.hof"] = content::hof_text("City depot");
    city.files["model/m.cfg"] = content::model_text({.ctc = {{"Paints", "Texture\\Paints"}}});
    city.files["Texture/Paints/p.cti"] = content::paint_file_text({{"Red", {}}, {"Blue", {}}});
    content::write_vehicle_folder(root, city);
    // Lies outside the bus folder, but its name has to appear among the bus's HOFs after the bus's
    // own.
    content::write_bytes(root / "HOFs" / "Shared.hof", content::hof_text("Shared depot"));

    content::write_weather(root, "Fog.rwt", {.name = "Fog"});
    content::write_bytes(content::dsc_path(root / "Weather" / "Fog.rwt", "ENG"),
                         content::dsc_bytes({{"Thick fog"}, {}}));
    content::write_tutorial(root, 1, "ENG", {{}, "First lesson", {"text"}, {}});
    content::write_bytes(root / "Drivers" / "Anna.rdr", "");
    content::write_bytes(root / "maps" / "Town" / "laststn.rsn", "[map]\r\nmaps\\Town\\global.cfg\r\n");
  }

  // What every listing answers over the installation at RUVO_ROOT.
  json answers() {
    json out;
    out["maps"] = records_json(list_maps().value());
    out["vehicles"] = records_json(list_vehicles().value());
    out["weather"] = records_json(list_weather().value());
    // The first push_back turns the null entry into an array; without any lesson the key stays
    // absent.
    for (const Lesson& l : tutorials()) out["tutorials"].push_back(l.title);
    out["profiles"] = list_profiles().value();
    const auto last = situations::last_situation("maps/Town/global.cfg");
    // Only the file name is kept, since the full path differs from copy to copy and would break
    // the comparison.
    out["last situation"] = last ? last->filename().string() : "";
    // Asked for in capitals on purpose: the answer has to be the folder's own spelling, "City".
    const auto bus = install::Installed{content, *root()}.vehicle("CITY");
    out["installed bus"] = bus ? *bus : "";
    return out;
  }
};

TEST_F(InstallationInAnyCase, TheSameListingsAsInItsOwnCase) {
  fill(game);
  installation_done();
  // The answers over the unchanged installation are checked in detail first; otherwise two equally
  // empty answers would pass as the same.
  const json own = answers();
  // What the installation holds is all there (the three empty vehicle folders aside).
  EXPECT_EQ(own["maps"].size(), 4U) << own["maps"];
  // Must stop the test on a wrong count, because reading element 0 of an empty constant JSON array
  // is undefined.
  ASSERT_EQ(own["vehicles"].size(), 1U) << own["vehicles"];
  EXPECT_EQ(own["vehicles"][0]["paints"], json::array({"Red", "Blue"}));
  EXPECT_EQ(own["vehicles"][0]["hofs"], json::array({"City depot", "Shared depot"}));
  EXPECT_EQ(own["vehicles"][0]["numbers"], json::parse(R"([["101", ""]])"));
  ASSERT_EQ(own["weather"].size(), 1U);
  EXPECT_EQ(own["weather"][0]["name"], "Thick fog");
  EXPECT_EQ(own["tutorials"], json::array({"First lesson"}));
  EXPECT_EQ(own["profiles"], json::array({"Anna"}));
  EXPECT_EQ(own["last situation"], "laststn.rsn");
  EXPECT_EQ(own["installed bus"], "City");

  for (const LetterCase letters : {LetterCase::Lower, LetterCase::Upper}) {
    const fs::path copy = t / (letters == LetterCase::Lower ? "lower" : "upper");
    ruvo_testing::copy_installation(game, copy, letters);
    // Holds for one pass of the loop. The restart has to come after it, so that the copy is looked
    // up as the new root and nothing is answered from the previous one.
    ruvo_testing::ScopedEnv copied("RUVO_ROOT", copy.string());
    restart();
    // Whole values are compared, so the order within each list counts as well.
    EXPECT_EQ(answers(), own) << copy.filename();

    // A weather file added to the copy's own "weather" or "WEATHER" changes the content stamp.
    const std::string before = index::content_stamp(bases(), std::nullopt);
    const fs::path weather = ruvo_cfg::walk::spellings(copy, "Weather").front();
    // Makes sure the copy really has another spelling; with a folder named "Weather" the stamp
    // check below would prove nothing about letter case.
    ASSERT_NE(weather.filename(), "Weather");
    content::write_bytes(weather / "Rain.rwt", content::weather_text({.name = "Rain"}));
    EXPECT_NE(index::content_stamp(bases(), std::nullopt), before) << copy.filename();
  }
}

TEST_F(InstallationInAnyCase, TheContentFolderArchivesInAnyCase) {
  // The map exists only inside this archive, so finding it proves that the folder "archives" was
  // found in lower case.
  ruvo_testing::ZipWriter()
      .stored("maps/Zipped/global.cfg", content::global_text({.name = "Zipped", .entry_points = {{0, 1, 0, "Z"}}}))
      .write(content / "archives" / "pack.zip");
  const json maps = records_json(list_maps().value());
  const auto zipped = std::find_if(maps.begin(), maps.end(), [](const json& m) { return m["name"] == "Zipped"; });
  ASSERT_NE(zipped, maps.end()) << maps;
  // A map from an archive in the content folder counts as installed, just like one in a plain
  // folder there.
  EXPECT_EQ((*zipped)["installed"], true);
}

}  // namespace
