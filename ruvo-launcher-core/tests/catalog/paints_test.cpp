/*
 * Checks how paint texts are parsed and merged, how their settings become vehicle variables, how
 * names are tidied, and how a vehicle's model leads to its paint files. The parsing tests work in
 * memory: texts go one after another through add_paint_file() into a shared PaintSchemes, so a
 * later text adds to the paints of an earlier one. The last test builds the same vehicle folder
 * under two roots, calls installation_done() and then asks paint_schemes(), which has to merge
 * both.
 */
#include "ruvo_launcher_lib/catalog/paints.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "catalog/catalog_home.hpp"
#include "ruvo_launcher_lib/catalog/vehicle_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using namespace ruvo_launcher_lib;
using Settings = std::vector<std::pair<std::string, std::vector<std::pair<std::string, float>>>>;

PaintSchemes read_files(std::initializer_list<std::string_view> texts) {
  PaintSchemes p;
  for (std::string_view t : texts) add_paint_file(ruvo_cfg::CfgFile::from_bytes("x.cti", t), p);
  return p;
}

TEST(PaintFiles, ItemsAndSettings) {
  struct Case {
    const char* what;
    std::vector<std::string_view> files;
    std::vector<std::string> names;
    Settings settings;
  };
  // Names keep their first spelling, so RED in the second file adds B to Red, and "2,5" is read as
  // 2.5 with the comma as decimal sign. A paint without settings still gets an entry with an empty
  // list, which keeps names and settings the same length.
  const Case cases[] = {
      {"a setting before any item is dropped",
       {"[setvar]\r\nX\r\n1\r\n[item]\r\n Red \r\n[setvar]\r\n Ibis \r\n2\r\n"},
       {"Red"},
       {{"Red", {{"Ibis", 2.0F}}}}},
      {"an empty item ends the section", {"[item]\nRed\n[item]\n  \n[setvar]\nX\n1\n"}, {"Red"}, {{"Red", {}}}},
      {"a value that is no number is 0", {"[item]\nRed\n[setvar]\nX\nabc\n"}, {"Red"}, {{"Red", {{"X", 0.0F}}}}},
      {"other letter case is no keyword", {"[Item]\nRed\n[SETVAR]\nX\n1\n"}, {}, {}},
      {"the line after a keyword is taken as it is", {"[item]\n[setvar]\nX\n1\n"}, {"[setvar]"}, {{"[setvar]", {}}}},
      {"an empty variable name or a value past the end",
       {"[item]\nRed\n[setvar]\n\n5\n[setvar]\nY"},
       {"Red"},
       {{"Red", {{"Y", 0.0F}}}}},
      {"a paint in two files, once in other case",
       {"[item]\nRed\n[setvar]\nA\n1\n", "[item]\nRED\n[setvar]\nB\n2,5\n[item]\nBlue\n"},
       {"Red", "Blue"},
       {{"Red", {{"A", 1.0F}, {"B", 2.5F}}}, {"Blue", {}}}},
  };
  for (const Case& c : cases) {
    PaintSchemes p;
    for (std::string_view t : c.files) add_paint_file(ruvo_cfg::CfgFile::from_bytes("x.cti", t), p);
    EXPECT_EQ(p.paint_names, c.names) << c.what;
    EXPECT_EQ(p.paint_settings, c.settings) << c.what;
  }
}

TEST(PaintFiles, VariablesOfThePaints) {
  const PaintSchemes p = read_files({
      "[item]\nA\n[setvar]\nDoor_Light\n0\n[setvar]\nIbis_Mode\n1\n[item]\nB\n[setvar]\n IBIS_MODE\n1\n",
      "[item]\nC\n[setvar]\nibis_mode\n2\n[item]\na\n[setvar]\nIbis_Mode\n1\n[setvar]\nDoor_Light\n-0\n"
      "[setvar]\ndoor_light\n-2\n[setvar]\nDoor_Light\n0.5\n[setvar]\nDoor\n100000\n",
  });
  // The second text's "a" joins A, which so sets Door_Light to 0, -0, -2 and 0.5: -0 falls
  // together with 0 and the values stand in numeric order. The large value is written as 100000,
  // not with an exponent. Ibis_Mode carries the flag and stands before the Door names.
  const std::vector<VehicleVariable> expected{
      {"Ibis_Mode", true, {{"1", {"A", "B"}}, {"2", {"C"}}}},
      {"Door", false, {{"100000", {"A"}}}},
      {"Door_Light", false, {{"-2", {"A"}}, {"0", {"A"}}, {"0.5", {"A"}}}},
  };
  EXPECT_EQ(vehicle_variables(p.paint_settings), expected);
}

TEST(PaintFiles, WordsAndNames) {
  // The word may stand inside a longer name in any letter case, as in my_ticketbox, but a
  // character within the word breaks it, as in ibi_s.
  for (const char* yes : {"IBIS_Type", "Kasse", "my_ticketbox", "AFR4", "board_comp2", "Drucker"}) {
    EXPECT_TRUE(is_onboard_computer(yes)) << yes;
  }
  for (const char* no : {"Door", "", "ibi_s", "kas se"}) EXPECT_FALSE(is_onboard_computer(no)) << no;
  EXPECT_EQ(display_bus_name("  MAN__Lion's_City \t G "), "MAN Lion's City G");
  EXPECT_EQ(display_bus_name("___"), "");
}

class PaintSchemesOfAVehicle : public CatalogHome {};

TEST_F(PaintSchemesOfAVehicle, TheFirstRootHidesAFileOfTheSameName) {
  const fs::path bus_dir = game / "Vehicles" / "City";
  content::write_bytes(bus_dir / "model" / "model.cfg",
                       content::model_text({.ctc = {{"Paints", "Texture\\Paints"}, {"Ads", "Texture\\Ads"}}}));
  content::write_bytes(bus_dir / "model" / "plain.cfg", content::model_text({}));
  content::write_bytes(bus_dir / "Texture" / "Paints" / "a.cti", content::paint_file_text({{"Old", {}}}));
  content::write_bytes(bus_dir / "Texture" / "Paints" / "b.cti", content::paint_file_text({{"Blue", {}}}));
  // A directory with the ending of a paint file, which must not be read as one.
  fs::create_directories(bus_dir / "Texture" / "Paints" / "folder.cti");
  // Before "::" the name content means the namespace alias; anywhere else in these tests it is the
  // fixture's path of the other root.
  const fs::path mod_dir = content / "Vehicles" / "City" / "Texture" / "Paints";
  content::write_bytes(mod_dir / "A.CTI", content::paint_file_text({{"New", {{"X", "1"}}}}));
  // In C: the installation's snapshot would open a pipe.
  ASSERT_EQ(::mkfifo((mod_dir / "pipe.cti").c_str(), 0600), 0);
  installation_done();
  ASSERT_FALSE(bases().empty());

  ruvo_vehicle::Vehicle v;
  v.path = bus_dir / "city.bus";
  v.model = "model\\model.cfg";
  // Has to return despite pipe.cti: a plain open of a pipe for reading blocks until a writer
  // comes, so the test would hang rather than fail.
  const PaintSchemes p = paint_schemes(v);
  EXPECT_EQ(p.paint_names, (std::vector<std::string>{"New", "Blue"}));
  EXPECT_EQ(p.paint_settings, (Settings{{"New", {{"X", 1.0F}}}, {"Blue", {}}}));
  std::vector<fs::path> folders{mod_dir, bus_dir / "Texture" / "Paints", bus_dir / "Texture" / "Ads"};
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(p.texture_folders, folders);

  // A model that names no texture folder, no model at all and a model file that is absent lead to
  // the same empty result, not to an error.
  v.model = "model\\plain.cfg";
  EXPECT_EQ(paint_schemes(v), PaintSchemes{});
  v.model.reset();
  EXPECT_EQ(paint_schemes(v), PaintSchemes{});
  v.model = "model\\absent.cfg";
  EXPECT_EQ(paint_schemes(v), PaintSchemes{});
}

}  // namespace
