// The AI vehicle picker over the installation and the content folder: which
// files are found, how they are named and kinded, the kept list, and paints.
#include <gtest/gtest.h>

#include "catalog/catalog_home.hpp"
#include "ruvo_launcher_lib/player/ai_lists.hpp"

namespace {

namespace content = ruvo_testing::content;
namespace ai = ruvo_launcher_lib::ai_lists;
namespace fs = std::filesystem;

// The text in more goes into the spec as it stands, so callers bring whole sections with their own
// \r\n line breaks, such as "[type]\r\n3\r\n".
std::string bus(const std::string& maker, const std::string& type, const std::string& more = "") {
  content::BusSpec b;
  b.manufacturer = maker;
  b.type_name = type;
  b.more = more;
  return content::bus_text(b);
}

std::string unnamed(const std::string& more = "") {
  content::BusSpec b;
  b.friendly = false;
  b.more = more;
  return content::bus_text(b);
}

class AiVehicles : public CatalogHome {
 protected:
  // Uses EXPECT rather than ASSERT because the function returns a value. A failed scan is reported
  // here and becomes an empty list, so callers can go on without touching a missing result.
  std::vector<ai::AiVehicle> scan(bool refresh) {
    auto list = ai::vehicles(refresh);
    EXPECT_TRUE(list) << (list ? "" : ruvo_cfg::err(list.error()));
    return list ? *list : std::vector<ai::AiVehicle>{};
  }
  static std::vector<std::string> files(const std::vector<ai::AiVehicle>& list) {
    std::vector<std::string> out;
    for (const auto& v : list) out.push_back(v.file);
    return out;
  }
};

TEST_F(AiVehicles, TheFilesFoundTheirNamesKindsAndOrder) {
  // Eight folders is the deepest level still searched: eight.bus is found in d8, while nine.bus
  // one level further down in d9 is not.
  std::string deep = "d1/d2/d3/d4/d5/d6/d7/d8";
  // Besides nine.bus, the list must leave out the [type] 2 tram, the files with a [boogies],
  // [contact_shoe] or [rail_body_osc] section, notes.txt and the contents of the dot folder
  // .cache. A dot file in an ordinary folder stays. A blank maker and type fall back on the file
  // name with underscores as spaces, so "My_Bus 2.bus" becomes "My Bus 2".
  content::write_vehicle_folder(game, {"Fleet", {
      {"bus_b.bus", bus("bus", "b")},
      {"Bus_A.BUS", bus("Bus", "a")},
      {"My_Bus 2.bus", bus(" ", "")},
      {"van.rvh", unnamed()},
      {"plane.bus", bus("Sky", "Liner", "[type]\r\n3\r\n")},
      {"glider.rvh", unnamed("[type]\r\n3\r\n")},
      {"tram.bus", bus("Tram", "T", "[type]\r\n2\r\n")},
      {"bogie.bus", bus("Rail", "B", "[boogies]\r\n1\r\n")},
      {"shoe.bus", bus("Rail", "S", "[contact_shoe]\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n")},
      {"osc.bus", bus("Rail", "O", "[rail_body_osc]\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n")},
      {"notes.txt", "x"},
      {".hidden.bus", bus("Dot", "file")},
      {".cache/in_dot.bus", bus("Dot", "folder")},
      {deep + "/eight.bus", bus("Deep", "eight")},
      {deep + "/d9/nine.bus", bus("Deep", "nine")},
      {"same.bus", bus("Game", "copy")},
  }});
  installation_done();
  // Folder and file differ from the game's Fleet and same.bus only in case, so the two copies have
  // to be matched without regard to case.
  content::write_vehicle_folder(content, {"fleet", {{"SAME.bus", bus("Content", "copy")}}});

  const std::vector<ai::AiVehicle> list = scan(false);
  std::vector<std::string> names;
  for (const auto& v : list) names.push_back(v.name);
  // The order ignores case: a plain byte comparison would move "bus b" and "glider" behind "Sky
  // Liner".
  EXPECT_EQ(names, (std::vector<std::string>{"Bus a", "bus b", "Content copy", "Deep eight", "Dot file", "glider",
                                              "My Bus 2", "Sky Liner", "van"}));
  // An unknown name gives a default AiVehicle, so a missing entry shows up as a failed comparison
  // of its fields.
  const auto find = [&](const std::string& name) {
    for (const auto& v : list) {
      if (v.name == name) return v;
    }
    return ai::AiVehicle{};
  };
  EXPECT_EQ(find("Content copy").file, "Vehicles\\fleet\\SAME.bus") << "the content folder's copy hides the game's";
  EXPECT_EQ(find("Deep eight").file, "Vehicles\\fleet\\d1\\d2\\d3\\d4\\d5\\d6\\d7\\d8\\eight.bus");
  EXPECT_EQ(find("Deep eight").folder, "fleet");
  // Type 3 outranks the extension: the .bus plane and the .rvh glider are both aircraft, while
  // van.rvh and Bus_A.BUS without a [type] become "ai" and "bus".
  EXPECT_EQ(find("Sky Liner").kind, "aircraft");
  EXPECT_EQ(find("glider").kind, "aircraft");
  EXPECT_EQ(find("van").kind, "ai");
  EXPECT_EQ(find("Bus a").kind, "bus");
}

TEST_F(AiVehicles, TheListIsKeptUntilARefreshAndALinkLoopEnds) {
  content::write_vehicle_folder(content, {"One", {{"one.bus", bus("One", "")}}});
  // The link points at its own folder, so one.bus is reachable directly and through one to eight
  // loop steps: 1 + 8 = 9 entries.
  fs::create_directory_symlink(".", content / "Vehicles" / "One" / "loop");
  EXPECT_EQ(scan(false).size(), 9U) << "one.bus at each level of the loop down to the budget";

  content::write_vehicle_folder(content, {"Two", {{"two.bus", bus("Two", "")}}});
  EXPECT_EQ(scan(false).size(), 9U) << "the kept list";
  // The refresh adds two.bus to the nine, and the next call without a refresh must answer from
  // this newer list.
  EXPECT_EQ(scan(true).size(), 10U);
  EXPECT_EQ(scan(false).size(), 10U);
}

TEST_F(AiVehicles, WithoutAGameFolderNothingIsScannedOrKept) {
  ruvo_testing::ScopedEnv no_root{"RUVO_ROOT", (t / "nowhere").string()};
  forget_everything();
  EXPECT_FALSE(ai::vehicles(false));
}

TEST_F(AiVehicles, PaintsOfAFileInsideTheRootsOnly) {
  // The paints are reached in steps: p.bus names the model file, its ctc entry names the Texture
  // folder, and the .cti file there holds the paint names.
  content::write_vehicle_folder(content, {"Paint", {
      {"p.bus", content::bus_text({.manufacturer = "P", .model = "model\\p.cfg"})},
      {"model/p.cfg", content::model_text({.ctc = {{"Colour", "Texture"}}})},
      {"Texture/paints.cti", content::paint_file_text({{"Red", {}}, {"Blue", {}}})},
  }});
  auto names = ai::paints("Vehicles\\Paint\\p.bus");
  ASSERT_TRUE(names) << ruvo_cfg::err(names.error());
  EXPECT_EQ(*names, (std::vector<std::string>{"Red", "Blue"}));

  // The first path starts properly under Vehicles but climbs out with "..", and the second is
  // absolute. Both are refused by their form, with the path as given at the front of the message.
  const std::pair<std::string, std::string> refused[] = {
      {"Vehicles\\..\\..\\x.bus", "Vehicles\\..\\..\\x.bus: not a game path"},
      {"/etc/x.bus", "/etc/x.bus: not a game path"},
  };
  for (const auto& [file, text] : refused) EXPECT_EQ(ruvo_cfg::err(ai::paints(file).error()), text);
  auto missing = ai::paints("Vehicles\\Paint\\none.bus");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(ruvo_cfg::err(missing.error()).starts_with("Vehicles\\Paint\\none.bus: ")) << ruvo_cfg::err(missing.error());
}

}  // namespace
