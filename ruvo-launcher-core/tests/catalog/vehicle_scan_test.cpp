/*
 * Checks the scan that turns the vehicle folders of both roots into one record per listed .bus
 * file, with its paints, depots, numbers, variables and missing packs. Tests write folders to
 * disk, call installation_done() and scan. Results are also kept in an index under the data
 * folder, so restart() followed by another scan shows what is taken from there and what is read
 * again. Further tests bound the work for link loops, pipes and very large input. A vehicle that
 * is left out shows up just in the log, which is why many checks count lines with logged().
 */
#include "ruvo_launcher_lib/catalog/vehicle_scan.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "catalog/catalog_home.hpp"
#include "ruvo_launcher_lib/catalog/vehicle_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using namespace ruvo_launcher_lib;

class VehicleScan : public CatalogHome {
 protected:
  // The records, which must come, by file.
  std::map<std::string, VehicleInfo> scan(unsigned workers = 0) {
    auto list = list_vehicles_on(workers, {});
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a map. After a failed scan the caller gets an empty map.
    EXPECT_TRUE(list) << (list ? "" : ruvo_cfg::err(list.error()));
    std::map<std::string, VehicleInfo> out;
    if (list) {
      // The key is copied from v.file before the record is moved from, since a pair builds its
      // first member first.
      for (VehicleInfo& v : *list) out.emplace(v.file, std::move(v));
    }
    return out;
  }
  // A folder of one bus with its model and one paint file.
  static content::VehicleFolder bus_folder(const std::string& folder, const std::string& type) {
    // Tests vary the type name to tell which version of the file, or which root, a record was
    // built from.
    content::VehicleFolder v;
    v.folder = folder;
    v.files["bus.bus"] = content::bus_text({.manufacturer = "Kelvara", .type_name = type, .model = "model\\m.cfg"});
    v.files["model/m.cfg"] = content::model_text({.ctc = {{"Paints", "Texture\\Paints"}}});
    v.files["Texture/Paints/p.cti"] = content::paint_file_text({{"Red", {}}});
    return v;
  }
  std::string index_text() const {
    // An index not written yet gives an empty text, so a search in it finds nothing instead of
    // failing on the read.
    const fs::path p = data() / "cache" / "content-index.json";
    return fs::exists(p) ? ruvo_testing::read_file(p) : std::string();
  }
};

TEST_F(VehicleScan, RecordsOfAFolder) {
  content::VehicleFolder city;
  city.folder = "City";
  city.files["city.bus"] = content::bus_text({.manufacturer = " Kelvara ",
                                              .type_name = " City ",
                                              .default_paint = " Red ",
                                              .description = {"Its own words."},
                                              .model = "model\\model.cfg",
                                              .numbers = "numbers.txt",
                                              .plates = "plates.txt",
                                              .transport = {"trolleybus", "bus"}});
  // Numbers and plates are paired by line before blank numbers are dropped: 101 gets B-1, the
  // blank second line uses up B-2, and 103 on line three is left without a plate.
  city.files["numbers.txt"] = "101\r\n\r\n103\r\n";
  city.files["plates.txt"] = "B-1\r\nB-2\r\n";
  city.files["depot.hof"] = content::hof_text(" Depot Top ");
  city.files["nameless.hof"] = "[terminus]\r\n1\r\n";
  // Sub and sub are two directories where letter case counts, yet low.bus in sub is expected to
  // get the depot from Sub.
  city.files["Sub/SUB.hof"] = content::hof_text("Depot Sub");
  city.files["sub/low.bus"] = content::bus_text({.type_name = "Low", .model = "..\\model\\model.cfg"});
  city.files["Other/other.hof"] = content::hof_text("Depot Other");
  city.files["Plain/plain.bus"] = content::bus_text({.type_name = "Plain", .model = "..\\model\\model.cfg"});
  // With a blank manufacturer and no type name the record is named after the file, in small
  // letters and without the ending.
  city.files["Blank.BUS"] = content::bus_text({.manufacturer = "  ", .model = "model\\model.cfg"});
  city.files["nomodel.bus"] = content::bus_text({.type_name = "No model"});
  city.files["gone.bus"] = content::bus_text({.type_name = "Gone", .model = "missing\\m.cfg"});
  city.files[".hidden/h.bus"] = content::bus_text({.type_name = "Hidden", .model = "..\\model\\model.cfg"});
  // From City/model two steps up lead to Vehicles, so the path segment after them is the pack.
  // Absent_Pack is borrowed from twice but reported once, and City is there and so not missing.
  city.files["model/model.cfg"] = content::model_text(
      {.ctc = {{"Paints", "Texture\\Paints"}},
       .borrowed = {"..\\..\\Absent_Pack\\part.o3d", "..\\..\\Absent_Pack\\other.o3d", "..\\..\\City\\model\\model.cfg"}});
  city.files["Texture/Paints/a.cti"] =
      content::paint_file_text({{"Red", {{"Ibis_Mode", "1"}}}, {"Blue", {{"IBIS_MODE", "1"}}}});
  // The red of this file is the Red of a.cti in another case, so the paint list stays at Red,
  // Blue, Green.
  city.files["Texture/Paints/b.cti"] = content::paint_file_text({{"Green", {{"ibis_mode", "2"}}}, {"red", {}}});
  city.files["Texture/Paints/body.dds"] = content::binary_texture(2000, 3);
  content::write_vehicle_folder(game, city);
  installation_done();

  const auto got = scan();
  const fs::path dir = game / "Vehicles" / "City";
  // Four of the seven .bus files in City are listed: nomodel.bus and gone.bus have no model file,
  // and the one under .hidden is passed over. The scan in the message runs just when the count is
  // wrong, so it does not disturb the log counts below.
  ASSERT_EQ(got.size(), 4U) << nlohmann::json(records_json(list_vehicles().value())).dump(1);
  const VehicleInfo& v = got.at("Vehicles/City/city.bus");
  EXPECT_EQ(v.name, "Kelvara City");
  EXPECT_EQ(v.manufacturer, "Kelvara");
  EXPECT_EQ(v.type_name, "City");
  EXPECT_EQ(v.default_paint, "Red");
  EXPECT_EQ(v.folder, "City");
  EXPECT_EQ(v.description, "Its own words.");
  EXPECT_EQ(v.paints, (std::vector<std::string>{"Red", "Blue", "Green"}));
  // A HOF file without a name line has the empty name, which stays in.
  EXPECT_EQ(v.hofs, (std::vector<std::string>{"Depot Top", ""}));
  // One missing pack is enough to make the vehicle count as not installed, yet its record is still
  // listed.
  EXPECT_FALSE(v.installed);
  EXPECT_EQ(v.missing_packs, (std::vector<std::string>{"Absent_Pack"}));
  EXPECT_EQ(v.numbers, (std::vector<std::pair<std::string, std::string>>{{"101", "B-1"}, {"103", ""}}));
  // The file names trolleybus first; the record does not keep that order.
  EXPECT_EQ(v.transport, (std::vector<std::string>{"bus", "trolleybus"}));
  // Three spellings of the variable join under the one read first. The paints of a value are in
  // name order, so Blue stands before Red here though not in the paint list.
  EXPECT_EQ(v.variables,
            (std::vector<VehicleVariable>{{"Ibis_Mode", true, {{"1", {"Blue", "Red"}}, {"2", {"Green"}}}}}));
  // A subfolder's own HOFs, else the folder's; never another subfolder's.
  EXPECT_EQ(got.at("Vehicles/City/sub/low.bus").hofs, (std::vector<std::string>{"Depot Sub"}));
  EXPECT_EQ(got.at("Vehicles/City/sub/low.bus").name, "Low");
  EXPECT_EQ(got.at("Vehicles/City/Plain/plain.bus").hofs, (std::vector<std::string>{"Depot Top", ""}));
  EXPECT_EQ(got.at("Vehicles/City/Blank.BUS").name, "blank");
  EXPECT_EQ(got.at("Vehicles/City/Blank.BUS").manufacturer, "");

  EXPECT_EQ(logged("vehicles: " + (dir / "nomodel.bus").string() + " - its model (none) is missing, not listed"), 1U);
  EXPECT_EQ(logged("vehicles: " + (dir / "gone.bus").string() + " - its model " +
                      (dir / "missing" / "m.cfg").string() + " is missing, not listed"),
            1U);
  EXPECT_EQ(logged("vehicles: " + (dir / "city.bus").string() +
                      " borrows parts from packs that are not installed: Absent_Pack"),
            1U);
  // These three folders come with the test installation and not from this test, so each of them
  // adds a log line of its own.
  for (const char* empty : {"Brakel_DX4", "Brakel_DX6", "Brakel_LF"}) {
    EXPECT_EQ(logged(std::string("vehicles: Vehicles/") + empty +
                        " has no .bus file (a repaint or textures for a bus that is not installed?) - not listed"),
              1U);
  }
}

TEST_F(VehicleScan, RootsHofsAndSharedDepots) {
  // The same relative name in C (other case) and the installation: C's only.
  content::write_vehicle_folder(game, bus_folder("Twin", "Game"));
  content::VehicleFolder mod = bus_folder("TWIN", "Mod");
  // Folder and file now differ from the installation's just in letter case, so a second record
  // would mean that the names were compared too strictly.
  mod.files["BUS.BUS"] = mod.files["bus.bus"];
  mod.files.erase("bus.bus");
  mod.files["own.hof"] = content::hof_text("SHARED DEPOT");
  content::write_vehicle_folder(content, mod);
  content::write_bytes(game / "HOFs" / "Shared.hof", content::hof_text(" Shared Depot "));
  content::write_bytes(game / "HOFs" / "other.hof", content::hof_text("Other"));
  content::write_bytes(content / "HOFs" / "OTHER.HOF", content::hof_text("Other in C"));
  content::write_bytes(content / "HOFs" / "nameless.hof", "[terminus]\r\n");
  // A directory with the ending of a depot file, which must not give a depot name.
  fs::create_directories(game / "HOFs" / "folder.hof");
  installation_done();

  // The files in C come first, then those of the installation whose file name is not taken yet.
  // OTHER.HOF therefore hides other.hof, and a depot without a name line keeps its empty name.
  EXPECT_EQ(shared_depot_names(), (std::vector<std::string>{"Other in C", "", "Shared Depot"}));
  const auto got = scan();
  ASSERT_EQ(got.size(), 1U);
  const VehicleInfo& v = got.begin()->second;
  // The folder's name as the first root spells it.
  EXPECT_EQ(v.file, "Vehicles/TWIN/BUS.BUS");
  EXPECT_EQ(v.type_name, "Mod");
  EXPECT_TRUE(v.installed);
  // The vehicle's own depots come first, then the shared ones it does not have yet. Shared Depot
  // is left out because SHARED DEPOT is the same name apart from letter case.
  EXPECT_EQ(v.hofs, (std::vector<std::string>{"SHARED DEPOT", "Other in C", ""}));
}

TEST_F(VehicleScan, AFolderIsReadAgainOnlyWhenItChanged) {
  content::write_vehicle_folder(game, bus_folder("A", "A1"));
  content::write_vehicle_folder(game, bus_folder("B", "B1"));
  content::write_vehicle_folder(game, {"Repaint", {{"Texture/red.cti", content::paint_file_text({{"Red", {}}})}}});
  installation_done();
  ASSERT_EQ(scan().size(), 2U);
  // This folder has no .bus file, so its log line serves as a counter: it is written when the
  // folder is read and not when the stored result is used.
  const std::string repaint = "vehicles: Vehicles/Repaint has no .bus file";
  EXPECT_EQ(logged(repaint), 1U);

  // Unseen changes (same time and length) show that nothing is read again.
  rewrite_unseen(game / "Vehicles" / "A" / "bus.bus",
                 content::bus_text({.manufacturer = "Kelvara", .type_name = "A2", .model = "model\\m.cfg"}));
  rewrite_unseen(game / "Vehicles" / "B" / "bus.bus",
                 content::bus_text({.manufacturer = "Kelvara", .type_name = "B2", .model = "model\\m.cfg"}));
  restart();
  // The file says A2 by now, so A1 proves that the record came from the index.
  EXPECT_EQ(scan().at("Vehicles/A/bus.bus").type_name, "A1");
  EXPECT_EQ(logged(repaint), 1U);

  // A file added in a direct subfolder: that folder only.
  content::write_bytes(game / "Vehicles" / "A" / "model" / "readme.txt", "x");
  // A new paint file two levels down, in a texture folder the paints were read from.
  content::write_bytes(game / "Vehicles" / "B" / "Texture" / "Paints" / "q.cti",
                       content::paint_file_text({{"Blue", {}}}));
  installation_done();
  auto got = scan();
  // The added readme.txt has no bearing on the record, but it makes the folder be read again, and
  // that brings in the type name rewritten unseen before.
  EXPECT_EQ(got.at("Vehicles/A/bus.bus").type_name, "A2");
  EXPECT_EQ(got.at("Vehicles/B/bus.bus").type_name, "B2");
  EXPECT_EQ(got.at("Vehicles/B/bus.bus").paints, (std::vector<std::string>{"Red", "Blue"}));

  // Another language: every key anew, the old ones dropped.
  EXPECT_NE(index_text().find("bus4|ENG|"), std::string::npos);
  speak("DEU");
  restart();
  // Counted after the restart, so the comparison below covers nothing but the scan that follows.
  const std::size_t before = logged(repaint);
  EXPECT_EQ(scan().size(), 2U);
  EXPECT_EQ(logged(repaint), before + 1);
  EXPECT_EQ(index_text().find("bus4|ENG|"), std::string::npos);
  EXPECT_NE(index_text().find("bus4|DEU|"), std::string::npos);
}

TEST_F(VehicleScan, AFolderIsReadAgainWhenAnyFileItWasBuiltFromChanges) {
  // A bus whose paints, numbers and model lie in other folders, and one deeper
  // down than the folder's own stamp looks (its directories and their direct
  // subfolders, with the entries of both).
  content::VehicleFolder a;
  a.folder = "A";
  a.files["a.bus"] = content::bus_text(
      {.type_name = "A", .model = "..\\Common\\Model\\m.cfg", .numbers = "..\\Common\\Lists\\numbers.txt"});
  // Four steps up from Sub/Deep/Deeper pass Deep, Sub and A and end in Vehicles, where Common
  // lies.
  a.files["Sub/Deep/Deeper/deep.bus"] =
      content::bus_text({.type_name = "Deep1", .model = "..\\..\\..\\..\\Common\\Model\\m.cfg"});
  content::write_vehicle_folder(game, a);
  content::VehicleFolder common;
  common.folder = "Common";
  // The texture path counts from the bus's folder and not from the model's: from Vehicles/A it
  // leads to Common/Texture/Paints, while from Common/Model it would end in Common/Common.
  common.files["Model/m.cfg"] = content::model_text({.ctc = {{"Paints", "..\\Common\\Texture\\Paints"}}});
  common.files["Texture/Paints/p.cti"] = content::paint_file_text({{"Red", {}}});
  common.files["Lists/numbers.txt"] = "1\r\n";
  content::write_vehicle_folder(game, common);
  installation_done();
  const fs::path dir = game / "Vehicles" / "A";
  const fs::path shared = game / "Vehicles" / "Common";
  auto got = scan();
  // The two buses of A; Common has no .bus file and gives no record.
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(got.at("Vehicles/A/a.bus").paints, std::vector<std::string>{"Red"});

  // Each file rewritten where it is (or added): no folder of A's stamp
  // changes, yet A is read again.
  struct Change {
    const char* what;
    fs::path file;
    std::string text;
    std::function<void(const std::map<std::string, VehicleInfo>&)> check;
  };
  // The changes pile up, so their order matters: the model comes last because it takes away the
  // texture folder that the first change needs for its paints.
  const Change changes[] = {
      {"a paint file in another vehicle folder", shared / "Texture/Paints/p.cti",
       content::paint_file_text({{"Red", {}}, {"Blue", {}}}),
       [](const auto& got) {
         EXPECT_EQ(got.at("Vehicles/A/a.bus").paints, (std::vector<std::string>{"Red", "Blue"}));
       }},
      {"a number list elsewhere", shared / "Lists/numbers.txt", "1\r\n2\r\n",
       [](const auto& got) { EXPECT_EQ(got.at("Vehicles/A/a.bus").numbers.size(), 2U); }},
      {"a bus three levels down", dir / "Sub/Deep/Deeper/deep.bus",
       content::bus_text({.type_name = "Deep2", .model = "..\\..\\..\\..\\Common\\Model\\m.cfg"}),
       [](const auto& got) { EXPECT_EQ(got.at("Vehicles/A/Sub/Deep/Deeper/deep.bus").type_name, "Deep2"); }},
      {"a description added beside it", content::dsc_path(dir / "Sub/Deep/Deeper/deep.bus", "ENG"),
       content::dsc_bytes({{}, {"Deep words"}}),
       [](const auto& got) { EXPECT_EQ(got.at("Vehicles/A/Sub/Deep/Deeper/deep.bus").description, "Deep words"); }},
      {"the model in another vehicle folder", shared / "Model/m.cfg", content::model_text({.ctc = {}}),
       [](const auto& got) { EXPECT_TRUE(got.at("Vehicles/A/a.bus").paints.empty()); }},
  };
  for (const Change& c : changes) {
    ruvo_testing::write_file(c.file, c.text);
    touch_later(c.file);
    installation_done();
    // After a restart the scan has just the index on disk to go by, so a new value shows that the
    // stored record was given up.
    restart();
    // A failure inside a lambda reports the lambda's line; the trace adds which change it belongs
    // to.
    SCOPED_TRACE(c.what);
    c.check(scan());
  }
}

// A bus whose folder did not change keeps its record, but a pack it borrows
// from that was installed meanwhile is no longer missing, in this process or
// the next.
TEST_F(VehicleScan, APackInstalledMeanwhileIsNoLongerMissing) {
  content::VehicleFolder alpha = bus_folder("Alpha", "A");
  alpha.files["model/m.cfg"] = content::model_text({.borrowed = {"..\\..\\Brakel_Missing\\parts\\door.o3d"}});
  content::write_vehicle_folder(game, alpha);
  installation_done();
  EXPECT_EQ(scan().at("Vehicles/Alpha/bus.bus").missing_packs, std::vector<std::string>{"Brakel_Missing"});
  // The pack goes into the other root than Alpha itself, so borrowed parts have to be looked up in
  // both.
  ruvo_testing::write_file(content / "Vehicles" / "Brakel_Missing" / "parts" / "door.o3d", "mesh");
  ruvo_cfg::content_changed();
  EXPECT_EQ(scan().at("Vehicles/Alpha/bus.bus").missing_packs, std::vector<std::string>{});
  restart();
  EXPECT_EQ(scan().at("Vehicles/Alpha/bus.bus").missing_packs, std::vector<std::string>{});
}

TEST_F(VehicleScan, ProgressPerChunkAndOneWorkerLikeEight) {
  // 33 folders and the installation's three make 36, just over one chunk of 32, so the progress
  // calls have to be 32 of 36 and then 36 of 36.
  for (int i = 0; i < 33; ++i) content::write_vehicle_folder(content, bus_folder("F" + content::num(std::int64_t{i}), "T"));
  installation_done();
  std::vector<std::pair<std::size_t, std::size_t>> calls;
  // The callback appends without a lock, so it relies on calls that do not overlap, even with
  // eight workers.
  const auto eight = list_vehicles_on(8, [&](std::size_t done, std::size_t total) { calls.emplace_back(done, total); });
  ASSERT_TRUE(eight);
  // The installation's three empty folders count too.
  EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{32, 36}, {36, 36}}));
  EXPECT_EQ(eight->size(), 33U);
  // Without the index the single worker has to read the folders itself; otherwise the records of
  // the first scan would be compared with themselves.
  fs::remove(data() / "cache" / "content-index.json");
  restart();
  const auto one = list_vehicles_on(1, {});
  ASSERT_TRUE(one);
  // Compares whole lists, so the order of the records must not depend on the number of workers
  // either.
  EXPECT_EQ(*one, *eight);
}

TEST_F(VehicleScan, NothingToListAndNoGameFolder) {
  // The installation stays complete with files in the place of its vehicle folders.
  for (const char* f : {"Brakel_DX4", "Brakel_DX6", "Brakel_LF"}) {
    fs::remove_all(game / "Vehicles" / f);
    content::write_bytes(game / "Vehicles" / f, "");
  }
  installation_done();
  std::size_t calls = 0;
  const auto none = list_vehicles_progress([&](std::size_t, std::size_t) { ++calls; });
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // With nothing to list there is no progress call at all, not even one for 0 of 0.
  EXPECT_EQ(calls, 0U);
  EXPECT_EQ(logged("Vehicles: nothing with a .bus file found in "), 1U);

  ruvo_testing::ScopedEnv no_root("RUVO_ROOT", std::nullopt);
  fs::remove(home_.path() / ".kelvara-root");  // where the last search left its answer
  restart();
  // A missing game folder is an error, unlike the empty list above, so callers can tell the two
  // apart.
  const auto failed = list_vehicles();
  ASSERT_FALSE(failed);
  EXPECT_EQ(ruvo_cfg::err(failed.error()), "no RUVO 2 folder configured (set it under Setup)");
}

TEST_F(VehicleScan, WalkEndsOnLinkLoopsAndFanOuts) {
  // In C: the installation's snapshot would follow the links.
  content::VehicleFolder loop = bus_folder("Loop", "L");
  content::write_vehicle_folder(content, loop);
  const fs::path loop_dir = content / "Vehicles" / "Loop";
  // Ten links back to the folder itself, and one more from model: a walk that followed them freely
  // would multiply its paths at every level.
  for (int i = 0; i < 10; ++i) fs::create_directory_symlink(loop_dir, loop_dir / ("self" + content::num(std::int64_t{i})));
  fs::create_directory_symlink(loop_dir, loop_dir / "model" / "up");
  // Nine levels of ten links each to the next level: 10^8 paths without a
  // limit. They sort after the bus and its model, which are read first.
  const fs::path fan = content / "Vehicles" / "Fan";
  content::write_vehicle_folder(content, bus_folder("Fan", "F"));
  for (int level = 0; level < 9; ++level) {
    const fs::path here = fan / ("z" + content::num(std::int64_t{level}));
    const fs::path next = fan / ("z" + content::num(std::int64_t{level + 1}));
    fs::create_directories(here);
    // The next level has to exist before the links to it; creating it again as the following
    // round's own folder does no harm.
    fs::create_directories(next);
    for (int i = 0; i < 10; ++i) fs::create_directory_symlink(next, here / ("n" + content::num(std::int64_t{i})));
  }
  content::write_bytes(fan / "z9" / "deep.txt", "x");
  installation_done();

  const auto got = scan();
  EXPECT_EQ(got.at("Vehicles/Loop/bus.bus").type_name, "L");
  // The limit cuts the walk through Fan short, but what was read before the cut still gives a full
  // record.
  EXPECT_EQ(got.at("Vehicles/Fan/bus.bus").type_name, "F");
  EXPECT_EQ(logged("vehicles: Vehicles/Fan holds more than 100,000 entries - the rest is not read"), 1U);
  EXPECT_EQ(logged("vehicles: Vehicles/Loop holds more than"), 0U);

  std::vector<std::pair<std::string, fs::path>> files;
  vehicle_folder::WalkBudget budget;
  vehicle_folder::walk(loop_dir, "", vehicle_folder::kDepth, files, budget);
  // The bus, its model and its paint file, each found once although eleven links lead back to the
  // top.
  EXPECT_EQ(files.size(), 3U);
  // The loop ends by itself and not because the budget ran out, which matches the missing log line
  // for Loop.
  EXPECT_FALSE(budget.cut);
}

TEST_F(VehicleScan, PipesAreNeverOpened) {
  content::VehicleFolder v = bus_folder("Pipes", "P");
  v.files["model/m.cfg"] = content::model_text({.ctc = {{"Paints", "Texture\\Paints"}}});
  content::write_vehicle_folder(content, v);
  const fs::path dir = content / "Vehicles" / "Pipes";
  // Opening a pipe for reading normally waits for a writer, so a scan that opened one of these
  // would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "x.bus").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "Texture" / "Paints" / "x.cti").c_str(), 0600), 0);
  fs::create_directories(dir / "piped");
  ASSERT_EQ(::mkfifo((dir / "piped" / "model.cfg").c_str(), 0600), 0);
  // A regular .bus file whose model is a pipe: it is treated like a bus with a missing model, so
  // it is logged and not listed.
  content::write_bytes(dir / "piped.bus", content::bus_text({.type_name = "Piped", .model = "piped\\model.cfg"}));
  installation_done();
  const auto got = scan();
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got.at("Vehicles/Pipes/bus.bus").paints, (std::vector<std::string>{"Red"}));
  EXPECT_EQ(logged("piped.bus - its model "), 1U);
}

TEST_F(VehicleScan, BigInputsStayLinear) {
  content::VehicleFolder many = bus_folder("Many", "M");
  for (int i = 0; i < 5000; ++i) {
    many.files["bus_" + content::num(std::int64_t{i}) + ".bus"] =
        content::bus_text({.manufacturer = "Kelvara", .type_name = content::num(std::int64_t{i}), .model = "model\\m.cfg"});
  }
  std::string dots = content::model_text({.ctc = {{"Paints", "Texture\\Paints"}}});
  // The 5,001 buses share this model, so going through its million lines once per bus would mean
  // about five billion steps.
  for (int i = 0; i < 1'000'000; ++i) dots += "..\\..\\Absent_Pack\\part.o3d\r\n";
  many.files["model/m.cfg"] = dots;
  content::write_vehicle_folder(game, many);
  installation_done();
  const auto got = scan();
  // The 5,000 numbered buses and the bus.bus that bus_folder() puts in.
  EXPECT_EQ(got.size(), 5001U);
  EXPECT_EQ(got.at("Vehicles/Many/bus_4999.bus").missing_packs, (std::vector<std::string>{"Absent_Pack"}));
}

}  // namespace
