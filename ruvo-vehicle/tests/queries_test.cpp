/*
 * Checks what can be asked of vehicles once they are read: which files are offered, whether two
 * paths mean one file, the transport modes, the coupled rear and the fleet numbers with their
 * plates. Tests whose answers depend on the file system build a small tree in a TempDir, while the
 * others parse text from memory. Number lists are kept between calls until content_changed() is
 * announced, which is why some tests take care over paths and over the order of writing and
 * asking.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_vehicle/vehicle.hpp"

using namespace ruvo_vehicle;
using ruvo_cfg::ModeSet;
using ruvo_cfg::TransportMode;
using ruvo_testing::write_file;

namespace {

// The least text that gets a vehicle offered. It ends with a line break so that tests can append
// further blocks directly.
const std::string kNamed = "[friendlyname]\nMaker\nType\nPaint\n";

// Keeps the order of the offered list, so comparisons with it check order too.
std::vector<std::string> names_of(const std::vector<std::pair<fs::path, Vehicle>>& offered) {
  std::vector<std::string> out;
  for (const auto& [path, v] : offered) out.push_back(path.filename().string());
  return out;
}

ModeSet modes(std::initializer_list<TransportMode> list) {
  ModeSet set;
  for (TransportMode m : list) set.insert(m);
  return set;
}

// The path need not exist, as the content comes from the text; only lookups beside the vehicle
// would touch the disk.
Vehicle bus_of(std::string_view text) { return Vehicle::parse(ruvo_cfg::CfgFile::from_bytes("/v/x.bus", text)); }

}  // namespace

TEST(OfferedVehicles, OnlyVehicleFilesWithAName) {
  ruvo_testing::TempDir dir;
  write_file(dir / "A.bus", kNamed);
  write_file(dir / "A.rvh", kNamed);
  write_file(dir / "notes.txt", kNamed);
  write_file(dir / "nameless.bus", "[mass]\n10\n");
  fs::create_directory(dir / "folder.bus");
  // Four of these must drop out, each for its own reason: a foreign extension, no [friendlyname],
  // a folder with a vehicle's extension, and a file that does not exist. The two left keep their
  // order from this list.
  const std::vector<fs::path> files = {dir / "A.bus", dir / "notes.txt", dir / "nameless.bus", dir / "folder.bus",
                                       dir / "missing.BUS", dir / "A.rvh"};
  EXPECT_EQ(names_of(offered_vehicles(files)), (std::vector<std::string>{"A.bus", "A.rvh"}));
}

TEST(OfferedVehicles, ARearCoupledPartIsNotOfferedAlone) {
  struct Case {
    const char* what;
    std::string rear;
    std::vector<std::string> offered;
  };
  // A rear disappears only if another vehicle names it in [couple_back] and it has a front
  // coupling itself. Rail vehicles are exempt: [boogies] in the third case keeps the rear on offer
  // despite its coupling.
  const Case cases[] = {
      {"rear with a front coupling", kNamed + "[coupling_front]\n0\n0\n0\n", {"front.bus"}},
      {"rear without a front coupling", kNamed, {"front.bus", "rear.bus"}},
      {"rear rail vehicle", kNamed + "[coupling_front]\n0\n0\n0\n[boogies]\n1\n", {"front.bus", "rear.bus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ruvo_testing::TempDir dir;
    // The rear name differs in ASCII case from the file: the file system's lookup finds it.
    write_file(dir / "front.bus", kNamed + "[couple_back]\nREAR.bus\ntrue\n");
    write_file(dir / "rear.bus", c.rear);
    const std::vector<fs::path> files = {dir / "front.bus", dir / "rear.bus"};
    EXPECT_EQ(names_of(offered_vehicles(files)), c.offered);
  }
}

TEST(OfferedVehicles, ARearNamedThroughALinkIsTheSameFile) {
  ruvo_testing::TempDir dir;
  // With a front coupling in both rears, recognising the file behind the link alone decides
  // whether they are hidden.
  const std::string rear = kNamed + "[coupling_front]\n0\n0\n0\n";
  write_file(dir / "Pack" / "rear.bus", rear);
  write_file(dir / "Pack" / "other.bus", rear);
  fs::create_directory_symlink(dir / "Pack", dir / "Link");
  fs::create_symlink(dir / "Pack" / "other.bus", dir / "alias.bus");
  // One rear through a linked folder, one through a link to the file itself.
  write_file(dir / "front.bus", kNamed + "[couple_back]\nLink\\rear.bus\n");
  write_file(dir / "second.bus", kNamed + "[couple_back]\nalias.bus\n");
  // The list holds the real paths of both rears and also the link alias.bus. All three must go,
  // since links are resolved on both sides of the comparison.
  const std::vector<fs::path> files = {dir / "front.bus", dir / "Pack" / "rear.bus", dir / "second.bus",
                                       dir / "Pack" / "other.bus", dir / "alias.bus"};
  EXPECT_EQ(names_of(offered_vehicles(files)), (std::vector<std::string>{"front.bus", "second.bus"}));
}

TEST(SameFile, CanonicalTextsEqualButForAsciiCase) {
  ruvo_testing::TempDir dir;
  // Neither path exists, so the comparison must also work without a file to resolve.
  EXPECT_TRUE(same_file(dir / "none" / "Bus.bus", dir / "NONE" / "bus.BUS"));
  // Only ASCII letters are folded. The UTF-8 bytes of Ä and ä differ outside that range, so they
  // remain two files.
  EXPECT_FALSE(same_file(dir / "\xC3\x84.bus", dir / "\xC3\xA4.bus"));  // Ä and ä
  EXPECT_FALSE(same_file(dir / "a.bus", dir / "a.bu"));
  write_file(dir / "real" / "x.bus", "");
  fs::create_symlink(dir / "real" / "x.bus", dir / "link.bus");
  // Covers both steps of making a path canonical: following the link and removing the "." part.
  EXPECT_TRUE(same_file(dir / "link.bus", dir / "real" / "." / "x.bus"));
  // Names in a Windows code page (here Ä and Ö in windows-1252) stay apart.
  EXPECT_FALSE(same_file(dir / "Bus_\xC4.bus", dir / "Bus_\xD6.bus"));
  // Bytes that are not valid UTF-8 must still match themselves while the ASCII letters around them
  // are folded.
  EXPECT_TRUE(same_file(dir / "BUS_\xC4.bus", dir / "bus_\xC4.bus"));
}

TEST(TransportModes, MarkersRailRulesAndPoles) {
  struct Case {
    const char* what;
    std::string text;
    ModeSet modes;
    std::optional<TransportMode> rail;
  };
  // Markers such as [tram_transport] decide transport_modes() alone, but rail_mode() ignores them:
  // the first case is bus and tram, yet Railway by its type and mass. For type 2 the limit lies
  // above 45, so 45 is still Tram and 46 Railway. A contact shoe means Metro unless a pantograph
  // is there too. A rail class counts only on a rail vehicle, and the class "bus" is passed over
  // in favour of the mass.
  const Case cases[] = {
      {"markers beat rail rules", "[bus_transport]\n[tram_transport]\n[type]\n2\n[mass]\n90\n",
       modes({TransportMode::Bus, TransportMode::Tram}), TransportMode::Railway},
      {"type 2 alone", "[type]\n2\n", modes({TransportMode::Tram}), TransportMode::Tram},
      {"type 2, mass 45", "[type]\n2\n[mass]\n45\n", modes({TransportMode::Tram}), TransportMode::Tram},
      {"type 2, mass 46", "[type]\n2\n[mass]\n46\n", modes({TransportMode::Railway}), TransportMode::Railway},
      {"contact shoe", "[contact_shoe]\n0\n0\n0\n0\n0\n0\n", modes({TransportMode::Metro}), TransportMode::Metro},
      {"contact shoe and pantograph", "[contact_shoe]\n0\n0\n0\n0\n0\n0\n[pantograph_var]\np\n[mass]\n50\n",
       modes({TransportMode::Railway}), TransportMode::Railway},
      {"rail class underground", "[boogies]\n1\n[rail_class]\nunderground\n", modes({TransportMode::Metro}),
       TransportMode::Metro},
      {"rail class bus passed over", "[rail_body_osc]\n1\n2\n3\n4\n5\n6\n7\n[rail_class]\nbus\n[mass]\n60\n",
       modes({TransportMode::Railway}), TransportMode::Railway},
      {"rail class on a bus", "[rail_class]\nmetro\n", modes({TransportMode::Bus}), std::nullopt},
      {"one pole", "[trolley_pole]\n", modes({TransportMode::Bus, TransportMode::Trolleybus}), std::nullopt},
      {"plain bus", "", modes({TransportMode::Bus}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vehicle v = bus_of(c.text);
    EXPECT_EQ(v.transport_modes(), c.modes);
    EXPECT_EQ(v.rail_mode(), c.rail);
  }
}

TEST(CoupleBackPath, ResolvedBesideTheVehicle) {
  ruvo_testing::TempDir dir;
  write_file(dir / "Bus" / "Rear.BUS", "");
  // Only the rear is on disk; front.bus supplies the folder to search in. The result carries the
  // spelling found there, Rear.BUS, not the one in the text.
  auto front = Vehicle::parse(ruvo_cfg::CfgFile::from_bytes(dir / "Bus" / "front.bus", "[couple_back]\nrear.bus\n"));
  EXPECT_EQ(front.couple_back_path(), dir / "Bus" / "Rear.BUS");
  EXPECT_EQ(bus_of("").couple_back_path(), std::nullopt);
}

TEST(NumbersWithPlates, PairedByLine) {
  struct Case {
    const char* what;
    std::string numbers, plates;
    NumberList list;
  };
  const Case cases[] = {
      {"a blank number uses up its plate", "101\n\n 103 \n", "B-A 1\nB-A 2\nB-A 3  \n",
       {{"101", "B-A 1"}, {"103", "B-A 3"}}},
      {"fewer plates than numbers", "1\n2\n3\n", "P1\n", {{"1", "P1"}, {"2", ""}, {"3", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ruvo_testing::TempDir dir;
    write_file(dir / "Bus" / "numbers.txt", c.numbers);
    write_file(dir / "Bus" / "plates.txt", c.plates);
    // Plates.TXT differs in case from the file written above, so the lookup must ignore case here
    // as well.
    write_file(dir / "Bus" / "a.bus", "[number]\nnumbers.txt\n[registration_list]\nPlates.TXT\n\n\n");
    const auto v = Vehicle::load(dir / "Bus" / "a.bus");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->numbers_with_plates(), c.list);
  }
}

TEST(NumbersWithPlates, ListsThatAreNoFilesGiveNothing) {
  ruvo_testing::TempDir dir;
  write_file(dir / "numbers.txt", "7\n8\n");
  // Opening a FIFO for reading normally blocks until a writer comes. Reading it as a list would
  // hang the test, so the file kind has to be checked first.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  struct Case {
    const char* number_file;
    const char* plate_file;
    NumberList list;
  };
  // A number list that can't be read gives an empty result, whereas an unreadable plate list only
  // leaves the plates empty: 7 and 8 stay.
  for (const Case& c : {Case{"fifo", "", {}}, Case{"folder", "", {}}, Case{"missing", "", {}},
                        Case{"numbers.txt", "fifo", {{"7", ""}, {"8", ""}}},
                        Case{"numbers.txt", "folder", {{"7", ""}, {"8", ""}}}}) {
    SCOPED_TRACE(std::string(c.number_file) + " " + c.plate_file);
    const std::string text = std::string("[number]\n") + c.number_file + "\n[registration_list]\n" + c.plate_file;
    // Each case gets its own path because lists are kept by vehicle path; with a shared one, a
    // later case could receive the list of an earlier one.
    const fs::path path = dir / (std::string(c.number_file) + c.plate_file + ".bus");
    const auto v = Vehicle::parse(ruvo_cfg::CfgFile::from_bytes(path, text));
    EXPECT_EQ(*v.numbers_with_plates(), c.list);
  }
  EXPECT_TRUE(bus_of("").numbers_with_plates()->empty());
}

TEST(NumbersWithPlates, KeptUntilTheContentChanges) {
  ruvo_testing::TempDir dir;
  write_file(dir / "numbers.txt", "1\n2\n");
  write_file(dir / "a.bus", "[number]\nnumbers.txt\n");
  const auto v = Vehicle::load(dir / "a.bus");
  ASSERT_TRUE(v);
  // Held on to so that later results can be compared with it as pointers.
  const auto first = v->numbers_with_plates();
  EXPECT_EQ(*first, (NumberList{{"1", ""}, {"2", ""}}));

  // Changed on disk without an announcement, so the old list must still be handed out.
  write_file(dir / "numbers.txt", "9\n");
  // The same path written another way is the same key.
  auto again = *v;
  again.path = dir.path().string() + "//./a.bus";
  // Compares pointers, not contents: the differently written path has to lead to the very same
  // list, not to an equal one read anew.
  EXPECT_EQ(again.numbers_with_plates(), first);
  EXPECT_EQ(v->numbers_with_plates(), first);

  // Only this call makes the kept list stale; the next query then reads the 9 written before.
  ruvo_cfg::content_changed();
  EXPECT_EQ(*v->numbers_with_plates(), (NumberList{{"9", ""}}));
}

TEST(VehicleQueries, NothingIsWrittenIntoTheVehicleFolder) {
  ruvo_testing::TempDir dir;
  write_file(dir / "Bus" / "front.bus",
             kNamed + "[couple_back]\nrear.bus\n[number]\nnumbers.txt\n[registration_list]\nplates.txt\n");
  write_file(dir / "Bus" / "rear.bus", kNamed + "[coupling_front]\n0\n0\n0\n");
  write_file(dir / "Bus" / "numbers.txt", "1\n2\n");
  write_file(dir / "Bus" / "plates.txt", "A\n");
  // Takes in every path below the folder and the content of each regular file, so an added,
  // removed or altered file changes the text.
  const auto snapshot = [&] {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      all += e.path().string() + "\n";
      if (e.is_regular_file()) all += ruvo_testing::read_file(e.path()) + "\n";
    }
    return all;
  };
  const std::string before = snapshot();
  const std::vector<fs::path> files = {dir / "Bus" / "front.bus", dir / "Bus" / "rear.bus"};
  const auto offered = offered_vehicles(files);
  // The rear has a front coupling and is named by front.bus, so one vehicle is left.
  ASSERT_EQ(offered.size(), 1U);
  EXPECT_EQ(offered[0].second.numbers_with_plates()->size(), 2U);
  EXPECT_TRUE(same_file(files[0], files[0]));
  EXPECT_EQ(snapshot(), before);
}
