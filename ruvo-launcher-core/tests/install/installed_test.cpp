/*
 * Checks how Installed turns a wanted vehicle name into the spelling of the folder that really
 * exists, or into nothing. The fixture lays out a content folder, a game folder and two mounted
 * zips before each test, and the tests then only ask. Names that exist in two places differ in
 * letter case, so the spelling that comes back tells which place answered.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/core_home.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_lib/install/installed.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
using ruvo_launcher_lib::install::Installed;
using ruvo_testing::write_file;

class InstalledVehicle : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    fs::create_directories(content_ / "Vehicles" / "City_Bus");
    // Shares its name with the game's SOLO folder, so a lookup that took files for vehicles would
    // stop here and never reach that folder.
    write_file(content_ / "Vehicles" / "Solo", "a file, not a bus folder");
    fs::create_directories(content_ / "Vehicles" / "Twin");
    fs::create_directories(game_ / "Vehicles" / "SOLO");
    fs::create_directories(game_ / "Vehicles" / "TWIN");
    fs::create_directories(game_ / "Vehicles" / "Game_Bus");
    ruvo_testing::ZipWriter().stored("Vehicles/Zip_Bus/z.bus", "bus").write(content_ / "Archives" / "pack.zip");
    ruvo_testing::ZipWriter().stored("Vehicles/Far_Bus/f.bus", "bus").write(elsewhere_ / "far.zip");
    // A failed mount is fatal in SetUp, so the test body is skipped instead of reporting
    // misleading lookup results.
    ASSERT_TRUE(ruvo_cfg::vfs::mount_zip(content_ / "Archives" / "pack.zip"));
    ASSERT_TRUE(ruvo_cfg::vfs::mount_zip(elsewhere_ / "far.zip"));
    // Comes after the last folder and mount, so the announcement covers the whole layout.
    ruvo_cfg::content_changed();
  }

  ruvo_testing::TempDir content_;
  ruvo_testing::TempDir game_;
  ruvo_testing::TempDir elsewhere_;
};

TEST_F(InstalledVehicle, FoundInItsInstalledSpellingInTheOrderOfThePlaces) {
  const Installed installed{content_.path(), game_.path()};
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"city_BUS", "City_Bus"},  // any letter case, answered as listed
      {"solo", "SOLO"},          // a file of that name is passed over
      {"twin", "Twin"},          // the content folder before the installation
      {"zip_bus", "Zip_Bus"},    // a zip mounted from Archives
      {"far_bus", std::nullopt},  // a zip mounted from elsewhere is not installed content
      {"game_bus", "Game_Bus"},
      {"City_Bus2", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [wanted, found] : cases) EXPECT_EQ(installed.vehicle(wanted), found) << wanted;
}

TEST_F(InstalledVehicle, WithoutTheInstallationOnlyTheContentFolderAndItsArchives) {
  const Installed installed{content_.path(), std::nullopt};
  EXPECT_EQ(installed.vehicle("game_bus"), std::nullopt);
  // The content folder has only the plain file Solo, and the SOLO folder lies in the installation
  // that was not given.
  EXPECT_EQ(installed.vehicle("solo"), std::nullopt);
  EXPECT_EQ(installed.vehicle("zip_bus"), "Zip_Bus");
  EXPECT_EQ(installed.vehicle("city_bus"), "City_Bus");
}

// A Vehicles place that cannot be listed holds nothing; the search goes on.
TEST_F(InstalledVehicle, AnUnlistablePlaceHoldsNothing) {
  const ruvo_testing::TempDir broken;
  write_file(broken / "Vehicles", "a file where the folder should be");
  // The link's target does not exist, so the second place fails in another way than the first,
  // where Vehicles is a file.
  fs::create_directory_symlink(broken / "nowhere", game_ / "missing");
  ruvo_cfg::content_changed();
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((Installed{broken.path(), game_.path()}.vehicle("solo")), "SOLO");
  EXPECT_EQ((Installed{broken.path(), game_ / "missing"}.vehicle("solo")), std::nullopt);
}

}  // namespace
