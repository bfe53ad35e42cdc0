// The depot commands through the door and through the driver program: the
// view, new buses and plates, the saved file, named depots, patches and
// services, broken files, and changes from many threads, processes and the
// engine at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <thread>

#include "api_home.hpp"
#include "ruvo_launcher_api/depot.hpp"
#include "ruvo_testing/fake_kelvara.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What one run of the driver program left: its exit code, or -1 if it did not exit by itself, and
// the full text of both streams.
struct Shell {
  int status;
  std::string out, err;
};

// Two letters, three digits, two letters. The letters I, O and U are left out.
const std::regex kPlateForm("[A-HJ-NP-TV-Z]{2}-[0-9]{3}-[A-HJ-NP-TV-Z]{2}");

// A depot with worn buses, as the engine leaves it after drives.
constexpr std::string_view kWornDepot = R"({"buses":[
  {"id":"a1","name":"Blue","wear":[["kmcounter_km",1200],["engine_failure_general",0.49],["abbl_bulb_lifetime",0],
    ["door_malf_1_remcyc",-1],["Dirt_Norm",0.25]]},
  {"id":"b2","wear":[["engine_failure_general",1],["collision_energy_eng",3],["engine_tank_content",55.5],
    ["kmcounter_m",300]]}],"groups":[]})";

}  // namespace

// The commands are reached in two ways, inside this process through ok and error and as a separate
// program through api_call. Both work on the same depot.json, so what one writes the other must
// read, and nothing may depend on memory of an earlier call.
class DepotCommands : public ApiHome {
 protected:
  fs::path file() const { return data() / "depot.json"; }

  // One call of the driver program with this test's HOME.
  Shell api_call(const std::string& name, const json& args = json::object()) const {
    const fs::path out = home_.path() / "call.out";
    const fs::path err = home_.path() / "call.err";
    std::string quoted = args.dump();
    // A quote inside the JSON would end the quoted shell argument, so it is closed, escaped and
    // opened again: it's becomes it'\''s. The step of 4 jumps over the replacement; without it the
    // loop would find its own quotes without end.
    for (std::size_t at = 0; (at = quoted.find('\'', at)) != std::string::npos; at += 4) quoted.replace(at, 1, "'\\''");
    const std::string command = fmt::format("{} {} '{}' >{} 2>{}", RUVO_API_CALL, name, quoted, out.string(), err.string());
    const int status = std::system(command.c_str());
    // The result of system is a wait status, and the exit code may be taken from it only when the
    // program exited normally.
    return Shell{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ruvo_testing::read_file(out),
                 ruvo_testing::read_file(err)};
  }

  // The view is fetched anew on each call, so the result is a copy of that moment with the fields
  // the view derives. An unknown id gives null.
  json bus(const std::string& id) {
    const json view = ok("depot_get");
    for (const json& b : view["buses"]) {
      if (b["id"] == id) return b;
    }
    return nullptr;
  }
};

// The separate program is used for these adds, so each one has to find the earlier bus in the
// file.
TEST_F(DepotCommands, AFreshHomeAnswersAnEmptyDepotThenTwoAddsSaveTheGoldenFile) {
  const Shell empty = api_call("depot_get");
  ASSERT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(json::parse(empty.out), json::parse(R"({"buses":[],"groups":[]})"));
  // Reading a depot that does not exist is no error, and it creates neither the depot nor its lock
  // file.
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(data() / "depot.json.lock"));

  const Shell first = api_call("depot_add", {{"bus", "Vehicles\\B\\b.bus"}, {"name", "Old Blue"}});
  // The unknown argument "extra" is ignored; the expected file below has no trace of it.
  const Shell second = api_call("depot_add", {{"bus", "Vehicles\\B\\b.bus"}, {"paint", "Blue"}, {"number", "101"},
                                              {"name", "Red"}, {"group", "Nord"}, {"extra", 1}});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  const std::string id1 = json::parse(first.out).get<std::string>();
  const std::string id2 = json::parse(second.out).get<std::string>();

  const json view = json::parse(api_call("depot_get").out);
  ASSERT_EQ(view["buses"].size(), 2U);
  const json& a = view["buses"][0];
  const json& b = view["buses"][1];
  // Added within the second after the first id: the next second's id. (A
  // machine slow enough to start the driver a second later gives a later one.)
  const std::uint64_t t = std::stoull(id1, nullptr, 16);
  // The id is a time in seconds written in hexadecimal, so it can be compared with "added".
  EXPECT_GE(a["added"].get<std::uint64_t>(), t);
  // Ids must not repeat within a second: if the first is 65a0f and the second bus comes in that
  // same second, it gets 65a10.
  if (b["added"].get<std::uint64_t>() <= t + 1) EXPECT_EQ(id2, fmt::format("{:x}", t + 1));
  EXPECT_GT(std::stoull(id2, nullptr, 16), t);
  const std::string plate1 = a["plate"], plate2 = b["plate"];
  EXPECT_TRUE(std::regex_match(plate1, kPlateForm)) << plate1;
  EXPECT_TRUE(std::regex_match(plate2, kPlateForm)) << plate2;
  EXPECT_NE(plate1, plate2);
  EXPECT_EQ(view["groups"], json::array({"Nord"})) << "a bus's group is listed, not stored";

  // The whole text is compared, so the order of the keys, the indentation and the defaults of a
  // new bus are fixed as well. The three gaps for each bus are its id, plate and time. Doubled
  // braces are one brace after formatting, while the doubled backslashes stand in the file like
  // this, as JSON escapes them.
  constexpr std::string_view golden = R"({{
  "buses": [
    {{
      "id": "{}",
      "name": "Old Blue",
      "bus": "Vehicles\\B\\b.bus",
      "paint": "",
      "plate": "{}",
      "number": "",
      "added": {},
      "last_used": 0,
      "sessions": 0,
      "metres": 0.0,
      "seconds": 0.0,
      "stops": 0,
      "tickets": 0,
      "takings": 0.0,
      "crashes": 0,
      "fuel_used": 0.0,
      "wear": [],
      "history": [],
      "group": ""
    }},
    {{
      "id": "{}",
      "name": "Red",
      "bus": "Vehicles\\B\\b.bus",
      "paint": "Blue",
      "plate": "{}",
      "number": "101",
      "added": {},
      "last_used": 0,
      "sessions": 0,
      "metres": 0.0,
      "seconds": 0.0,
      "stops": 0,
      "tickets": 0,
      "takings": 0.0,
      "crashes": 0,
      "fuel_used": 0.0,
      "wear": [],
      "history": [],
      "group": "Nord"
    }}
  ],
  "groups": []
}})";
  EXPECT_EQ(ruvo_testing::read_file(file()), fmt::format(golden, id1, plate1, a["added"].get<std::uint64_t>(), id2,
                                                          plate2, b["added"].get<std::uint64_t>()));
  // The view leaves the raw wear out and shows values derived from it. Without wear the odometer,
  // fuel and dirt are unknown and therefore null, not 0, while the faults are an empty list.
  for (const json& bus : view["buses"]) {
    EXPECT_EQ(bus["odometer"], nullptr);
    EXPECT_EQ(bus["fuel"], nullptr);
    EXPECT_EQ(bus["dirt"], nullptr);
    EXPECT_EQ(bus["faults"], json::array());
    EXPECT_FALSE(bus.contains("wear"));
  }

  // A proposed plate is new and not kept.
  const std::string before = ruvo_testing::read_file(file());
  const Shell plate = api_call("depot_plate");
  ASSERT_EQ(plate.status, 0) << plate.err;
  const std::string proposed = json::parse(plate.out);
  EXPECT_TRUE(std::regex_match(proposed, kPlateForm)) << proposed;
  EXPECT_TRUE(proposed != plate1 && proposed != plate2);
  // Proposing a plate leaves the file as it was, byte for byte.
  EXPECT_EQ(ruvo_testing::read_file(file()), before);

  // The seed is the clock in nanoseconds, read afresh each time.
  const std::uint64_t seed = ruvo_launcher_api::plate_seed();
  EXPECT_NE(ruvo_launcher_api::plate_seed(), seed);
  // Divided by a thousand million the nanoseconds are seconds again, on the same clock as "added",
  // so the seed cannot lie before the first bus.
  EXPECT_GE(seed / 1'000'000'000, a["added"].get<std::uint64_t>());
}

// Each kind of damage meets each command, first the ones that only read and then the ones that
// would write. A command that took an unreadable depot for an empty one would wipe out the user's
// buses with its next save.
TEST_F(DepotCommands, ABrokenDepotFailsEveryCommandAndIsNeverOverwritten) {
  // The arguments are well formed, so the error has to come from the file. Even a proposed plate
  // needs the depot, since it must differ from the plates in it.
  const std::vector<std::pair<std::string, json>> commands = {
      {"depot_get", json::object()},
      {"depot_plate", json::object()},
      {"depot_add", {{"bus", "b.bus"}, {"name", "n"}}},
      {"depot_remove", {{"id", "a"}}},
      {"depot_update", {{"id", "a"}, {"patch", {{"name", "x"}}}}},
      {"depot_service", {{"id", "a"}, {"kind", "wash"}}},
      {"depot_group_add", {{"name", "Nord"}}},
      {"depot_group_remove", {{"name", "Nord"}}},
      {"depot_group_rename", {{"name", "Nord"}, {"to", "Sued"}}},
  };
  // The number rows show that "sessions" takes plain whole numbers from 0 up: 1.5, 1e2 and the
  // text "3" all fail. The last two rows have no text because they are built as a folder and a
  // link.
  const std::vector<std::pair<std::string, std::string>> broken = {
      {"repeated key", R"({"buses":[{"id":"a","name":"x","name":"y"}]})"},
      {"text for a number", R"({"buses":[{"id":"a","sessions":"3"}]})"},
      {"negative sessions", R"({"buses":[{"id":"a","sessions":-1}]})"},
      {"a fraction", R"({"buses":[{"id":"a","sessions":1.5}]})"},
      {"an exponent", R"({"buses":[{"id":"a","sessions":1e2}]})"},
      {"a one-element wear entry", R"({"buses":[{"id":"a","wear":[["Dirt_Norm"]]}]})"},
      {"text after the brace", R"({"buses":[{"id":"a"}],"groups":[]}, {})"},
      {"a folder", ""},
      {"a dangling link", ""},
  };
  const std::string prefix = fmt::format("reading {}: ", file().string());
  for (const auto& [what, text] : broken) {
    // This clears whatever the row before left, a folder with its content included; of a link it
    // removes the link itself.
    fs::remove_all(file());
    if (what == "a folder") {
      // With something inside, the folder cannot be cleared away by a plain remove.
      fs::create_directories(file() / "inside");
    } else if (what == "a dangling link") {
      // The target does not exist, so a check that follows the link would report no depot. That
      // must not be treated like a fresh home, which answers an empty depot.
      fs::create_symlink(data() / "nowhere.json", file());
    } else {
      ruvo_testing::write_file(file(), text);
    }
    for (const auto& [name, args] : commands) {
      const std::string e = error(name, args);
      EXPECT_TRUE(e.starts_with(prefix)) << what << ", " << name << ": " << e;
      // Some reason has to follow the file name.
      EXPECT_GT(e.size(), prefix.size()) << what << ", " << name;
    }
    if (!text.empty()) EXPECT_EQ(ruvo_testing::read_file(file()), text) << what;
    // The status is taken of the entry itself, without following a link, so a link or folder
    // replaced by a new regular file would show.
    EXPECT_EQ(fs::symlink_status(file()).type(), what == "a folder"          ? fs::file_type::directory
                                                 : what == "a dangling link" ? fs::file_type::symlink
                                                                             : fs::file_type::regular);
  }
  // The driver program says the same on its error stream.
  fs::remove_all(file());
  // Index 2 is the row with the negative sessions; moving rows in the table changes the message
  // expected below.
  ruvo_testing::write_file(file(), broken[2].second);
  const Shell shell = api_call("depot_group_add", {{"name", "Nord"}});
  EXPECT_EQ(shell.status, 1);
  EXPECT_EQ(shell.err, "error: " + prefix + "buses[0].sessions: invalid value: -1, expected an unsigned 32-bit integer\n");
}

// Nord is stored as a depot of its own, while Ost exists just because two buses name it. The rules
// have to treat both as taken names.
TEST_F(DepotCommands, NamedDepotsAreAddedRenamedAndRemovedByTheirRules) {
  ASSERT_EQ(ok("depot_group_add", {{"name", "Nord"}}), json::array({"Nord"}));
  const std::string east = ok("depot_add", {{"bus", "b.bus"}, {"name", "one"}, {"group", "Ost"}});
  ok("depot_add", {{"bus", "b.bus"}, {"name", "two"}, {"group", "Ost"}});
  struct Case {
    const char* command;
    json args;
    json answer;       // null: the error below
    std::string error;
  };
  // The rows run in order on one depot, and each starts from what the rows before left. Names are
  // compared without case and outer spaces, so "OST" collides with Ost, but Nord may become NORD
  // because it meets only itself. A blank name is refused with the same message and nothing after
  // it. Stored depots come before those known from buses, which puts Süd ahead of Ost, and
  // removing an unknown name changes nothing.
  const Case cases[] = {
      {"depot_group_add", {{"name", "nord"}}, nullptr, "There is already a depot called nord"},
      {"depot_group_add", {{"name", " Nord "}}, nullptr, "There is already a depot called Nord"},
      {"depot_group_add", {{"name", "OST"}}, nullptr, "There is already a depot called OST"},
      {"depot_group_add", {{"name", " \t "}}, nullptr, "There is already a depot called "},
      {"depot_group_rename", {{"name", "Nord"}, {"to", "ost "}}, nullptr, "There is already a depot called ost"},
      {"depot_group_rename", {{"name", "Nord"}, {"to", "  "}}, nullptr, "There is already a depot called "},
      {"depot_group_rename", {{"name", " Nord "}}, nullptr, "There is already a depot called Nord"},
      {"depot_group_rename", {{"name", "Nord"}, {"to", " NORD "}}, json::array({"NORD", "Ost"}), ""},
      {"depot_group_add", {{"name", " Süd "}}, json::array({"NORD", "Süd", "Ost"}), ""},
      {"depot_group_remove", {{"name", "nobody"}}, json::array({"NORD", "Süd", "Ost"}), ""},
      {"depot_group_remove", {{"name", "Ost"}}, json::array({"NORD", "Süd"}), ""},
      {"depot_group_rename", {{"name", "Süd"}, {"to", "West"}}, json::array({"NORD", "West"}), ""},
  };
  for (const Case& c : cases) {
    // The text is read anew for each row, because the rows that succeed change the file.
    const std::string before = ruvo_testing::read_file(file());
    if (c.answer.is_null()) {
      EXPECT_EQ(error(c.command, c.args), c.error) << c.command << " " << c.args;
      EXPECT_EQ(ruvo_testing::read_file(file()), before) << "a refusal writes nothing";
    } else {
      EXPECT_EQ(ok(c.command, c.args), c.answer) << c.command << " " << c.args;
    }
  }
  const json view = ok("depot_get");
  EXPECT_EQ(view["groups"], json::array({"NORD", "West"}));
  for (const json& b : view["buses"]) EXPECT_EQ(b["group"], "") << "both buses left the removed depot";
  // Removing a depot does not remove its buses.
  EXPECT_EQ(bus(east)["name"], "one");
}

TEST_F(DepotCommands, PatchesRemovalsAndServicesChangeOnlyWhatTheyMay) {
  ruvo_testing::write_file(file(), kWornDepot);
  // Faults, odometer, fuel and dirt as the view reads them out of the wear.
  json a = bus("a1");
  EXPECT_EQ(a["odometer"], 1200.0);
  // Neither the engine failure of 0.49 nor the bulb at 0 is reported as a fault here, while the
  // door at -1 is. In the second bus an engine failure of 1 does count.
  EXPECT_EQ(a["faults"], json::parse(R"([{"id":"door","label":"Automatic door faulty"}])"));
  EXPECT_EQ(a["dirt"], 0.25);
  EXPECT_EQ(a["fuel"], nullptr);
  json b = bus("b2");
  // This bus has 300 in kmcounter_m but no kmcounter_km, and without the latter the odometer is
  // unknown.
  EXPECT_EQ(b["odometer"], nullptr);
  EXPECT_EQ(b["fuel"], 55.5);
  EXPECT_EQ(b["faults"], json::parse(R"([{"id":"engine","label":"Engine failure"},{"id":"body","label":"Body damage"}])"));

  struct Case {
    const char* command;
    json args;
    std::string error;  // empty: answers true
  };
  // A patch takes what it can use: the plate is trimmed and put in capitals while the name 5,
  // being no text, is passed over, and a patch that is missing or no object still answers true. An
  // unknown bus or service is an error, and "Wash" is unknown because case counts. Removing a bus
  // that is not there answers true.
  const Case cases[] = {
      {"depot_update", {{"id", "a1"}, {"patch", {{"plate", " ab-123-cd "}, {"name", 5}}}}, ""},
      {"depot_update", {{"id", "a1"}, {"patch", {{"plate", 7}}}}, ""},
      {"depot_update", {{"id", "a1"}, {"patch", "plate"}}, ""},
      {"depot_update", {{"id", "a1"}}, ""},
      {"depot_update", {{"id", "zz"}, {"patch", {{"name", "x"}}}}, "No depot bus zz"},
      {"depot_service", {{"id", "zz"}, {"kind", "wash"}}, "No depot bus zz"},
      {"depot_service", {{"id", "a1"}, {"kind", "Wash"}}, "No depot service Wash"},
      {"depot_service", {{"id", "a1"}, {"kind", "polish"}}, "No depot service polish"},
      {"depot_service", {{"id", "b2"}, {"kind", "repair:engine"}}, ""},
      {"depot_service", {{"id", "b2"}, {"kind", "refuel"}}, ""},
      {"depot_service", {{"id", "b2"}, {"kind", "wash"}}, ""},
      {"depot_service", {{"id", "a1"}, {"kind", "repair:gearbox"}}, ""},
      {"depot_remove", {{"id", "nobody"}}, ""},
  };
  for (const Case& c : cases) {
    // The inode number identifies the file itself. If it is the same after a refusal, no new file
    // was put in its place, which comparing the content alone could not show.
    struct stat before {};
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    if (c.error.empty()) {
      EXPECT_EQ(ok(c.command, c.args), json(true)) << c.command << " " << c.args;
    } else {
      EXPECT_EQ(error(c.command, c.args), c.error) << c.command << " " << c.args;
      struct stat after {};
      ASSERT_EQ(::stat(file().c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino) << "the file is not rewritten";
    }
  }
  // The two views from before the table are old copies, so both are read again.
  a = bus("a1");
  EXPECT_EQ(a["plate"], "AB-123-CD");
  EXPECT_EQ(a["name"], "Blue");
  b = bus("b2");
  EXPECT_EQ(b["faults"], json::array()) << "the engine's repair took its collision energy along";
  // The refuel turned the 55.5 from before into null: the level is left unknown, not set to a
  // number.
  EXPECT_EQ(b["fuel"], nullptr);
  EXPECT_EQ(b["dirt"], 0.0) << "a wash writes dirt 0 where there was none";
  EXPECT_EQ(ok("depot_remove", {{"id", "a1"}}), json(true));
  EXPECT_EQ(ok("depot_get")["buses"].size(), 1U);
}

// An add reads the file, changes it and writes it back. Without one lock for threads and processes
// alike, two adds could start from the same content, and the later write would drop the other's
// bus.
TEST_F(DepotCommands, EightThreadsAndTwoProcessesAddingAtOnceLoseNoBus) {
  std::vector<std::thread> workers;
  for (int p = 0; p < 2; ++p) {
    workers.emplace_back([this, p] {
      for (int i = 0; i < 6; ++i) {
        const Shell s = api_call("depot_add", {{"bus", "b.bus"}, {"name", fmt::format("process {} bus {}", p, i)}});
        EXPECT_EQ(s.status, 0) << s.err;
      }
    });
  }
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([this, t] {
      for (int i = 0; i < 8; ++i) {
        // The threads share this process and its host, which tests the locking between threads;
        // the two workers above start a separate process for each add.
        auto id = ruvo_launcher_api::call("depot_add", {{"bus", "b.bus"}, {"name", fmt::format("thread {} bus {}", t, i)}},
                                          host_);
        EXPECT_TRUE(id) << id.error();
      }
    });
  }
  // The file is read once the last worker has ended.
  for (std::thread& w : workers) w.join();
  const json buses = ok("depot_get")["buses"];
  // A set keeps equal values once, so a single repeated id would leave 75.
  std::set<std::string> ids, plates, names;
  for (const json& b : buses) {
    ids.insert(b["id"].get<std::string>());
    plates.insert(b["plate"].get<std::string>());
    names.insert(b["name"].get<std::string>());
  }
  // Two workers with 6 adds and eight with 8 make 12 + 64 = 76. So many adds within a few seconds
  // also force ids beyond the current second, and they must still differ.
  EXPECT_EQ(buses.size(), 76U);
  EXPECT_EQ(ids.size(), 76U);
  EXPECT_EQ(plates.size(), 76U);
  EXPECT_EQ(names.size(), 76U);
}

// The engine and the launcher change different fields of the same bus, but both write the whole
// file. The test shows that neither undoes what the other wrote.
TEST_F(DepotCommands, TheEngineBookingDrivesUnderTheLockLosesNoRunAmong200Updates) {
  const std::string id = ok("depot_add", {{"bus", "b.bus"}, {"name", "start"}});
  constexpr int kDrives = 10;
  std::thread engine([&] {
    for (int i = 0; i < kDrives; ++i) {
      // The fake engine is a process of its own that books one drive for this bus in the depot and
      // then ends with exit code 0.
      EXPECT_EQ(ruvo_testing::run_fake_kelvara({"--map", "Grundorf", "--depot", id}, {}, home_.path() / "engine.log"),
                0);
    }
  });
  for (int i = 0; i < 200; ++i) ok("depot_update", {{"id", id}, {"patch", {{"name", fmt::format("name {}", i)}}}});
  engine.join();
  const json b = bus(id);
  // The last rename must survive: a drive that wrote back a bus it had read earlier would bring an
  // older name back.
  EXPECT_EQ(b["name"], "name 199");
  // Each drive adds one session, one history entry and one kilometre, so ten drives give 10 in all
  // three. An update that saved over a drive would leave 9.
  EXPECT_EQ(b["sessions"], kDrives);
  EXPECT_EQ(b["history"].size(), static_cast<std::size_t>(kDrives));
  EXPECT_EQ(b["odometer"], static_cast<double>(kDrives));
}
