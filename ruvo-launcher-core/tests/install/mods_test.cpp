/*
 * Runs the mod registry against a temporary content folder and fixes its contract: which JSON load
 * accepts, which bytes save writes, and how record, attach, import_records and list change or
 * extend the set of mods. A typical test lays out files and stored records through the fixture,
 * calls the registry functions, and then loads again, so that what reached the disk is checked as
 * well as what was returned. The content folder is the state they share, and gtest builds a new
 * fixture for each test, so nothing carries over. Within a test the order counts: list and load
 * can themselves rewrite or move the registry file.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace mods = ruvo_launcher_lib::mods;
using mods::Kind;
using mods::Mod;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

// The content folder starts as a mere path with nothing in it; the first write_file or save below
// it brings it into being. Tests can therefore take a missing registry file as proof that nothing
// was saved.
class ModsRegistry : public CoreHome {
 protected:
  // Asks the library for the path instead of spelling it out, so the tests follow the registry
  // file if it moves. kept_aside does count on the Mods folder.
  fs::path file() const { return mods::registry_file(content_); }
  void write_registry(const std::string& text) const { write_file(file(), text); }
  // Matches by prefix, because the rest of the name is chosen when the file is moved. The iterator
  // throws if Mods does not exist, so call this only after something was written there.
  std::vector<fs::path> kept_aside() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(content_ / "Mods")) {
      if (e.path().filename().string().starts_with(".mods.json.unreadable-")) out.push_back(e.path());
    }
    return out;
  }
  // A log that does not exist yet reads as empty text, so a search in it ends in a failed
  // expectation and not in an error from reading a missing file.
  std::string log() const {
    const fs::path p = data() / "launcher.log";
    return fs::exists(p) ? read_file(p) : std::string();
  }
  // Leaves installed, bytes, kind and noted at the defaults of Mod; a test that depends on one of
  // them sets it afterwards.
  static Mod stored(std::string id, std::string name, std::vector<std::string> paths, bool enabled = true) {
    Mod m;
    m.id = std::move(id);
    m.name = std::move(name);
    m.paths = std::move(paths);
    m.enabled = enabled;
    return m;
  }
  // The pointer goes into the caller's vector: it is good only while that vector lives and does
  // not grow. An unknown id gives nullptr, so assert on it before use.
  const Mod* find_in(const std::vector<Mod>& list, std::string_view id) const {
    const auto it = std::find_if(list.begin(), list.end(), [&](const Mod& m) { return m.id == id; });
    return it == list.end() ? nullptr : &*it;
  }

  // Must stay above content_, whose initialiser uses it; members are initialised in the order they
  // are declared.
  ruvo_testing::TempDir t_;
  fs::path content_ = t_ / "C";
};

// The values for bytes, kind and noted differ from the defaults on purpose: if load took them
// over, the checks for 0, Other and false would fail. The unknown field "extra" must not make the
// record unreadable.
constexpr const char* kOneRecord =
    R"({"mods":[{"id":"a","name":"A","paths":["Vehicles/A"],"enabled":false,"installed":7,"bytes":5,"kind":"map","noted":true,"extra":[1]}]})";

// What reads, what reads as an empty registry, and that an unreadable file is
// kept aside, untouched, before anything is saved.
TEST_F(ModsRegistry, ReadingRulesAndUnreadableFilesKeptAside) {
  struct Case {
    std::string text;
    bool readable;
  };
  // Each refused text breaks one rule. Those without a note are, in order: a key given twice in
  // one record, a negative install time, a path that is a number, text after the closing brace,
  // and an array at the top level.
  const std::vector<Case> cases = {
      {kOneRecord, true},
      {R"({"mods":[{"id":"a","name":"A","paths":[],"enabled":true}]})", true},  // no install time: 0
      {R"({"mods":[{"id":"a","name":"A","paths":[]}]})", false},                // no enabled
      {R"({"mods":[{"id":"a","id":"b","name":"A","paths":[],"enabled":true}]})", false},
      {R"({"mods":[{"id":"a","name":"A","paths":[],"enabled":true,"installed":-1}]})", false},
      {R"({"mods":[{"id":"a","name":"A","paths":[3],"enabled":true}]})", false},
      {R"({"mods":[]} x)", false},
      {R"({"mods":[{"id":"a","name":"A","pa)", false},  // cut in the middle
      {R"([])", false},
  };
  for (const Case& c : cases) {
    // Clears what the previous case kept aside; without this the count of exactly one file below
    // would fail from the second refused case on.
    fs::remove_all(content_ / "Mods");
    write_registry(c.text);
    const mods::Registry r = mods::load(content_);
    // load moves an unreadable registry out of the way itself, so the path is free right after the
    // call, while a readable file stays where it is.
    EXPECT_EQ(fs::exists(file()), c.readable) << c.text;
    if (c.readable) {
      ASSERT_EQ(r.mods.size(), 1u) << c.text;
      // Holds for the first case too, whose text says 5, map and true: these three are not taken
      // from the file.
      EXPECT_EQ(r.mods[0].bytes, 0u);
      EXPECT_EQ(r.mods[0].kind, Kind::Other);
      EXPECT_FALSE(r.mods[0].noted);
      continue;
    }
    EXPECT_TRUE(r.mods.empty()) << c.text;
    const auto aside = kept_aside();
    ASSERT_EQ(aside.size(), 1u) << c.text;
    EXPECT_EQ(read_file(aside[0]), c.text);
    EXPECT_NE(log().find("kept aside as .mods.json.unreadable-"), std::string::npos);
    // A later record starts a new file; the one kept aside stays as it was.
    write_file(content_ / "Vehicles" / "X" / "x.bus", "bus");
    mods::record(content_, "X", {"Vehicles/X"});
    EXPECT_EQ(read_file(aside[0]), c.text);
    EXPECT_EQ(mods::load(content_).mods.size(), 1u);
  }
  // Unlike the measurements, the install time, the switch and the paths do come from the file: 7,
  // false and Vehicles/A.
  write_registry(kOneRecord);
  const auto r = mods::load(content_);
  EXPECT_EQ(r.mods[0].installed, 7u);
  EXPECT_FALSE(r.mods[0].enabled);
  EXPECT_EQ(r.mods[0].paths, std::vector<std::string>{"Vehicles/A"});
}

TEST_F(ModsRegistry, WrittenInItsFieldOrderWithoutMeasurements) {
  mods::Registry r;
  r.mods.push_back(stored("Bus (2)", "Bus", {"Vehicles/B", "HOFs/b.hof"}));
  r.mods[0].installed = 12;
  // Set only to be dropped: 99 and Bus must come out as 0 and "other" below. The install time 12
  // and noted are written as they are.
  r.mods[0].bytes = 99;
  r.mods[0].kind = Kind::Bus;
  r.mods[0].noted = true;
  r.mods.push_back(stored("e", "Empty", {}, false));
  ASSERT_TRUE(mods::save(content_, r));
  // Compared byte for byte, so the indent of two spaces, the order of the fields, the empty list
  // as [] and the missing newline at the end are all part of the format.
  EXPECT_EQ(read_file(file()),
            "{\n  \"mods\": [\n    {\n      \"id\": \"Bus (2)\",\n      \"name\": \"Bus\",\n      \"paths\": [\n"
            "        \"Vehicles/B\",\n        \"HOFs/b.hof\"\n      ],\n      \"enabled\": true,\n"
            "      \"installed\": 12,\n      \"bytes\": 0,\n      \"kind\": \"other\",\n      \"noted\": true\n"
            "    },\n    {\n      \"id\": \"e\",\n      \"name\": \"Empty\",\n      \"paths\": [],\n"
            "      \"enabled\": false,\n      \"installed\": 0,\n      \"bytes\": 0,\n      \"kind\": \"other\",\n"
            "      \"noted\": false\n    }\n  ]\n}");
}

TEST_F(ModsRegistry, NewIds) {
  const std::vector<Mod> none;
  struct Case {
    const char* name;
    const char* id;
  };
  for (const Case& c : {Case{"Müller Bus 2", "Müller Bus 2"}, Case{"a/b:c", "a_b_c"}, Case{"  ..x..  ", "x"},
                        Case{"???", "___"}, Case{"", "mod"}, Case{"...", "mod"},
                        Case{"Bus 2000 (version 1.2)!", "Bus 2000 (version 1.2)_"}, Case{"\xff" "ok", "_ok"}}) {
    EXPECT_EQ(mods::new_id(none, c.name), c.id) << c.name;
  }
  // Ids are compared without regard to case: foo blocks FOO, Foo (2) blocks FOO (2), so the first
  // free one is FOO (3). The new id keeps the spelling that was asked for.
  const std::vector<Mod> taken = {stored("foo", "foo", {}), stored("Foo (2)", "Foo", {})};
  EXPECT_EQ(mods::new_id(taken, "FOO"), "FOO (3)");
}

TEST_F(ModsRegistry, RecordMergesByNameAndSwitchesOn) {
  mods::Registry r;
  // Differs from the call below only in case. The stored id, name and path spelling win,
  // Vehicles/X is not added beside vehicles/x, and the new HOFs/x.hof goes to the end.
  r.mods.push_back(stored("bus x", "bus x", {"vehicles/x"}, false));
  ASSERT_TRUE(mods::save(content_, r));
  mods::record(content_, "Bus X", {"Vehicles/X", "HOFs/x.hof"});
  auto after = mods::load(content_);
  ASSERT_EQ(after.mods.size(), 1u);
  EXPECT_EQ(after.mods[0].id, "bus x");
  EXPECT_EQ(after.mods[0].name, "bus x");
  EXPECT_EQ(after.mods[0].paths, (std::vector<std::string>{"vehicles/x", "HOFs/x.hof"}));
  EXPECT_TRUE(after.mods[0].enabled);
  // The stored record had no install time, so a value above 0 shows that recording again sets it.
  EXPECT_GT(after.mods[0].installed, 0u);

  mods::record(content_, "New", {"maps/New"});
  after = mods::load(content_);
  ASSERT_EQ(after.mods.size(), 2u);
  EXPECT_EQ(after.mods[1].id, "New");

  // Nothing to record, or only paths that would leave the content folder: no write.
  fs::remove(file());
  // The file was deleted just above, so any write by these two calls would bring it back and show.
  mods::record(content_, "Y", {});
  // One path for each way out: climbing up, an absolute path, and a drive letter.
  mods::record(content_, "Y", {"../outside", "/etc/passwd", "C:/x"});
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ModsRegistry, AttachOnlyForMapsAndArchives) {
  // A scenery folder as the target is ignored altogether; not even an empty registry is written.
  mods::attach(content_, "Sceneryobjects/X", {"HOFs/a.hof"});
  EXPECT_FALSE(fs::exists(file()));
  // No record covers maps/New yet, so one is made, named after the map folder and with that folder
  // as its first path. None of these files exist here: attach works from the paths alone.
  mods::attach(content_, "maps/New", {"HOFs/a.hof", "HOFs/b.hof"});
  // A path inside the map finds the same record. HOFs/A.HOF is already there as HOFs/a.hof and
  // maps/New/sub lies below maps/New, so HOFs/c.hof is all that is added.
  mods::attach(content_, "maps/New/sub", {"HOFs/A.HOF", "HOFs/c.hof"});
  const auto r = mods::load(content_);
  ASSERT_EQ(r.mods.size(), 1u);
  EXPECT_EQ(r.mods[0].name, "New");
  // attach sets no install time, in contrast to record.
  EXPECT_EQ(r.mods[0].installed, 0u);
  EXPECT_EQ(r.mods[0].paths, (std::vector<std::string>{"maps/New", "HOFs/a.hof", "HOFs/b.hof", "HOFs/c.hof"}));
}

TEST_F(ModsRegistry, InstallNotesImported) {
  const fs::path notes = content_ / "Mods" / ".installed-records";
  write_file(content_ / "maps" / "Old" / "global.cfg", "map");
  // Of four lines one path survives: spaces and the carriage return are trimmed from maps/Old, the
  // blank line is skipped, maps/Gone is not on the disk, and ../x leaves the content folder.
  write_file(notes / "Old Map.txt", "  maps/Old \r\n\nmaps/Gone\n../x\n");
  // With none of its paths on the disk, a note makes no record at all.
  write_file(notes / "Gone.txt", "maps/Gone\n");
  write_file(content_ / "Vehicles" / "Bus" / "b.bus", "bus");
  // Adds nothing, since the registry passed in already has Vehicles/Bus under the record Bus.
  write_file(notes / "Bus.zip.txt", "Vehicles/Bus\n");
  mods::Registry r;
  r.mods.push_back(stored("Bus", "Bus", {"Vehicles/Bus"}));
  // Changes the registry it is given and also saves it. r was never saved before, so the two
  // records loaded at the end were both written by this call.
  mods::import_records(content_, r);
  ASSERT_EQ(r.mods.size(), 2u);
  EXPECT_EQ(r.mods[1].name, "Old Map");
  EXPECT_EQ(r.mods[1].paths, std::vector<std::string>{"maps/Old"});
  EXPECT_EQ(r.mods[1].installed, 0u);
  EXPECT_EQ(mods::load(content_).mods.size(), 2u);  // saved
}

TEST_F(ModsRegistry, ListMergesTheDiskAndTheRecords) {
  // The files differ in length so that each measured size points to its own folder: 5 bytes for A,
  // 2 for B, 4 for the switched-off scenery.
  write_file(content_ / "Vehicles" / "A" / "a.bus", "12345");
  // AB begins with the text of the claimed path Vehicles/A but is a folder of its own. It must
  // show up as found, so claims have to be matched by whole path parts.
  write_file(content_ / "Vehicles" / "AB" / "ab.bus", "1");
  write_file(content_ / "Vehicles" / "B" / "b.bus", "12");
  write_file(content_ / "Vehicles" / "readme.txt", "abc");
  write_file(content_ / "Vehicles" / ".hidden", "h");
  write_file(content_ / "maps" / "M" / "sub" / "x", "x");  // claimed through its inner path
  write_file(content_ / "HOFs" / "h.hof", "h");            // inside a claimed top folder
  write_file(content_ / "Archives" / ".partial", "p");
  write_file(content_ / "Archives" / "x.zip", "zip");
  // A switched-off mod lies below its own folder, named by its id, with the same relative path it
  // has when switched on.
  write_file(mods::disabled_dir(content_, "off") / "Sceneryobjects" / "S" / "s", "1234");
  mods::Registry r;
  r.mods.push_back(stored("a", "A", {"Vehicles/A"}));
  // Claims work in both directions: maps/M/sub keeps the parent maps/M from being found, and HOFs
  // covers the file inside it.
  r.mods.push_back(stored("m", "M", {"maps/M/sub", "HOFs"}));
  r.mods.push_back(stored("off", "Off", {"Sceneryobjects/S"}, false));
  // Switched on, but with nothing on the disk, so list drops it and saves the registry without it.
  r.mods.push_back(stored("gone", "Gone", {"Vehicles/Gone"}));
  // Shares Vehicles/A with the first record; both stay in the list, and the name is shown as it
  // was stored.
  r.mods.push_back(stored("loose", "Town (loose files)", {"Vehicles/A"}));
  ASSERT_TRUE(mods::save(content_, r));

  const std::vector<Mod> list = mods::list(content_);
  std::vector<std::string> ids;
  for (const Mod& m : list) ids.push_back(m.id);
  // Found folders come in listing order, the archives after them.
  ASSERT_EQ(ids.size(), 8u);
  // The order in which a directory is listed is not fixed, so the two found folders at 5 and 6 are
  // sorted before comparing. The size check above keeps these iterators in range. Only the ids are
  // sorted, not the list, which is why B is looked up by id further down.
  std::sort(ids.begin() + 5, ids.begin() + 7);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "m", "off", "loose", "found-loose:Vehicles", "found:Vehicles/AB",
                                           "found:Vehicles/B", "found:Archives/x.zip"}));
  // The registry file holds 0 and "other" for this record, so size and kind were worked out from
  // the disk and the paths while listing.
  EXPECT_EQ(list[0].bytes, 5u);
  EXPECT_EQ(list[0].kind, Kind::Bus);
  // Stored as false: an entry that comes from a record is marked as noted, one that was merely
  // found is not.
  EXPECT_TRUE(list[0].noted);
  EXPECT_EQ(list[1].kind, Kind::Map);
  EXPECT_EQ(list[2].bytes, 4u);  // measured where a switched-off mod lies
  EXPECT_EQ(list[3].name, "Town (loose files)");
  EXPECT_EQ(list[4].name, "Vehicles (loose files)");
  EXPECT_EQ(list[4].paths, std::vector<std::string>{"Vehicles/readme.txt"});
  EXPECT_EQ(list[4].bytes, 3u);
  EXPECT_FALSE(list[4].noted);
  const Mod* b = find_in(list, "found:Vehicles/B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name, "B");
  EXPECT_EQ(b->kind, Kind::Bus);
  EXPECT_EQ(b->paths, std::vector<std::string>{"Vehicles/B"});
  EXPECT_EQ(list[7].kind, Kind::Archive);
  EXPECT_EQ(list[7].bytes, 3u);
  // Five were saved and one was dropped. The found entries are built anew on each call and are not
  // written to the registry.
  EXPECT_EQ(mods::load(content_).mods.size(), 4u);  // the vanished record left the file
}

// The launcher's own files and empty folders are never found entries; a
// record of nothing but them leaves the registry once it is switched on, and
// an install note of nothing but them is not imported.
TEST_F(ModsRegistry, TheLaunchersOwnFilesAreNoMods) {
  for (const char* own : {"Inputs/keyboard.cfg", "Inputs/profiles.json", "Inputs/profiles/Default/keyboard.cfg",
                          "Drivers/Ana.rdr", "Situations/quicksave.rsn", "Plugins/clock.data/settings.json",
                          "Plugins/clock.save.lua", "maps/Haselmark/ailists_#user.cfg",
                          "maps/Haselmark/car_use/!kelvara-ai-lists-001.rcu", "maps/Kossfeld/Saves/a.rsn"}) {
    write_file(content_ / own, "x");
  }
  fs::create_directories(content_ / "maps" / "Reset" / "car_use");
  // The one loose file in Inputs that belongs to a mod; the found-loose entry must name it and
  // leave out the key bindings and profiles beside it.
  write_file(content_ / "Inputs" / "pad.cfg", "a mod's");
  write_file(content_ / "maps" / "Real" / "global.cfg", "map");
  // An editor's file next to real content does not turn the map into the launcher's own:
  // global.cfg keeps maps/Real a mod.
  write_file(content_ / "maps" / "Real" / "ailists_#user.cfg", "the player's");
  write_file(mods::disabled_dir(content_, "profiles off") / "Inputs" / "profiles" / "B" / "keyboard.cfg", "x");
  write_file(content_ / "Mods" / ".installed-records" / "Keys.zip.txt", "Inputs/keyboard.cfg\n");
  mods::Registry r;
  r.mods.push_back(stored("profiles", "profiles", {"Inputs/profiles"}));
  // Same paths as the record before it, but switched off, with its files in the folder for
  // disabled mods. It must stay, or there would be no entry left to switch them on again.
  r.mods.push_back(stored("profiles off", "profiles", {"Inputs/profiles"}, false));
  // One path to real content is enough to keep a record, although its other path is the launcher's
  // own.
  r.mods.push_back(stored("mixed", "Mixed", {"maps/Real", "Inputs/keyboard.cfg"}));
  ASSERT_TRUE(mods::save(content_, r));

  const std::vector<Mod> list = mods::list(content_);
  std::vector<std::string> ids;
  for (const Mod& m : list) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"profiles off", "mixed", "found-loose:Inputs"}));
  EXPECT_EQ(list[2].paths, std::vector<std::string>{"Inputs/pad.cfg"});
  std::vector<std::string> stored_ids;
  for (const Mod& m : mods::load(content_).mods) stored_ids.push_back(m.id);
  EXPECT_EQ(stored_ids, (std::vector<std::string>{"profiles off", "mixed"}));
  mods::Registry again = mods::load(content_);
  mods::import_records(content_, again);
  EXPECT_EQ(again.mods.size(), 2u) << "the note of the key bindings alone";
}

TEST_F(ModsRegistry, KindsAndLooseFiles) {
  struct Case {
    std::vector<std::string> paths;
    Kind kind;
  };
  // The top folder is matched without regard to case, so VEHICLES/x is a bus. Scenery, and a
  // record with no paths, fall back to Other.
  for (const Case& c : {Case{{}, Kind::Other}, Case{{"maps/A", "Vehicles/B"}, Kind::Map},
                        Case{{"Archives/a.zip", "maps/A"}, Kind::Archive}, Case{{"VEHICLES/x"}, Kind::Bus},
                        Case{{"Sceneryobjects/S"}, Kind::Other}}) {
    EXPECT_EQ(mods::kind_of(c.paths), c.kind) << (c.paths.empty() ? "" : c.paths[0]);
  }
  // Five files and a folder give three names: .x is hidden, dir is no file, and the callback
  // claims C.txt. The callback gets the path from the content folder, while the result holds bare
  // names.
  for (const char* name : {"b.txt", "A.txt", "a.txt", "C.txt", ".x"}) write_file(content_ / "Fonts" / name, "f");
  fs::create_directories(content_ / "Fonts" / "dir");
  auto names = mods::loose_files(content_, "Fonts", [](std::string_view rel) { return rel == "Fonts/C.txt"; });
  ASSERT_EQ(names.size(), 3u);
  // Names are sorted without regard to case, so A.txt and a.txt tie and either may come first;
  // lowering the name accepts both.
  EXPECT_EQ(ruvo_cfg::ascii_lower(names[0]), "a.txt");
  EXPECT_EQ(names[2], "b.txt");
}

// Two launcher processes recording at once never lose each other's records.
TEST_F(ModsRegistry, TwoProcessesRecordingAtOnceKeepEveryRecord) {
  constexpr int kEach = 200;
  // All folders exist before the fork, so the registry is what the two processes compete for, not
  // the setup.
  for (int i = 0; i < kEach; ++i) {
    write_file(content_ / "Vehicles" / ("p" + std::to_string(i)) / "x", "x");
    write_file(content_ / "Vehicles" / ("c" + std::to_string(i)) / "x", "x");
  }
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  // The prefix keeps the names of the two processes apart. Equal names would merge into one record
  // and spoil the count.
  const auto record_all = [&](const char* prefix) {
    for (int i = 0; i < kEach; ++i) {
      const std::string name = prefix + std::to_string(i);
      mods::record(content_, name, {"Vehicles/" + name});
    }
  };
  // The child has to end in _exit: returning from here would run the fixture's teardown and the
  // remaining tests a second time in the child.
  if (child == 0) {
    record_all("c");
    ::_exit(0);
  }
  record_all("p");
  int status = 0;
  // Counting must wait until the child is done. The check of its status tells a child that crashed
  // from records that were lost.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // 200 from each process make 400. A save built on a registry read before the other process wrote
  // would drop a record and give less.
  EXPECT_EQ(mods::load(content_).mods.size(), 2u * kEach);
}

}  // namespace
