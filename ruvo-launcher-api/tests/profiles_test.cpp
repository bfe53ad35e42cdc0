// Driver profiles through the driver program, on a generated installation, a
// content folder, driver files and drive-history records: the figures of a
// profile, the list of drivers, new drivers and deleted ones.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "api_home.hpp"
#include "api_shell.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A drive-history record: nothing driven unless `fields` says so.
json drive_record(const std::string& driver, std::uint64_t time, const json& fields = json::object()) {
  // Every figure starts at zero, so a test's result depends only on the fields it names.
  json r = {{"time", time},  {"driver", driver}, {"map", "maps\\Grundorf\\grundorf.map"}, {"bus", "Vehicles\\B\\b.bus"},
            {"seconds", 0},  {"metres", 0},      {"stops", 0},   {"early", 0},  {"late", 0},      {"tickets", 0},
            {"cash", 0},     {"crashes", 0},     {"hurt", 0},    {"jolts", 0},  {"driving", 0},   {"comfort", 0},
            {"ticketing", 0}};
  // Fields given by the test replace the defaults, and new ones such as "line" are added.
  r.update(fields);
  return r;
}

// A driver file in the game's keyword syntax, as the engine leaves it.
std::string driver_text(const std::string& name, const std::string& rating) {
  // The order of the figures matters: [busstops] holds all stops, then late, then early; [hektom]
  // counts hundreds of metres, so 125 is 12.5 km; [crashs] begins with crashes and people hurt;
  // [tickets] holds the number sold and the cash. `rating` is either empty or five lines.
  return "[ident]\r\n" + name + "\r\nF\r\n0\r\n0\r\n\r\n[busstops]\r\n10\r\n2\r\n3\r\n\r\n[hektom]\r\n125\r\n\r\n"
         "[crashs]\r\n1\r\n2\r\n7\r\n8\r\n\r\n[tickets]\r\n7\r\n12.5\r\n\r\n[rating]\r\n" + rating;
}

}  // namespace

// Tests put driver files into the two Drivers folders and drive records straight into the data
// folder, then ask the driver program, which finds all of them through HOME and the two variables
// set here. No state is kept in the test process between calls.
class DriverProfiles : public ApiHome {
 protected:
  ShellAnswer api(const std::string& name, const json& args = json::object()) const {
    return shell_call(home_.path(), name, args);
  }
  void record(const std::string& file, const json& r) const {
    // The value is written as JSON, so a text passed for r becomes a quoted JSON string, a valid
    // document that is not an object. The file name carries no meaning for the tests; the driver
    // comes from the record.
    ruvo_testing::write_file(data() / "sessions" / file, r.dump());
  }

  // tmp_ must come first: the two paths are built from it, and the variables from the paths.
  ruvo_testing::TempDir tmp_;
  fs::path game_ = ruvo_testing::make_installation(tmp_.path() / "RUVO 2");
  fs::path content_ = tmp_.path() / "content";
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
};

TEST_F(DriverProfiles, TheFiguresOfAProfile) {
  // The worked example.
  record("w1", drive_record("Worked", 100, {{"metres", 12345}, {"seconds", 1830}, {"stops", 20}, {"early", 2},
                                            {"late", 3}, {"tickets", 15}, {"crashes", 1}, {"jolts", 4}}));
  // 41 drives of an hour and 100 metres: 61 points each.
  for (int i = 1; i <= 41; ++i) {
    // An hour and 100 metres make 60 + 1 points: one a minute and one for each 100 metres. The
    // times 1 to 41 give the drives a definite order for the list.
    record(fmt::format("long{:02}", i), drive_record("Long", static_cast<std::uint64_t>(i),
                                                      {{"seconds", 3600}, {"metres", 100}}));
  }
  // 24900 metres are 249 points, one short of level 2; the next record's 25000 metres reach it
  // exactly.
  record("l249", drive_record("AlmostTwo", 1, {{"metres", 24900}}));
  record("l250", drive_record("Two", 1, {{"metres", 25000}}));
  // Ten crashes earn nothing and take nothing from the other drive.
  record("c1", drive_record("Crashy", 1, {{"metres", 1000}, {"seconds", 600}, {"stops", 5}, {"crashes", 10}}));
  record("c2", drive_record("Crashy", 2, {{"metres", 5000}}));
  // Only ASCII letters are compared without regard to case.
  record("eva1", drive_record("\xC3\x89VA", 1, {{"metres", 10000}}));
  // A null "line" must be accepted, and this drive's 200 points must stay apart from the 100 of
  // the accented name.
  record("eva2", drive_record("EVA", 2, {{"metres", 20000}, {"line", nullptr}}));
  ruvo_testing::write_file(content_ / "Drivers" / "Rated.rdr",
                           driver_text("Rated", "0.2\r\n30\r\n40\r\n60\r\n50\r\n"));
  // Apart from the name, only the first rating figure differs from Rated's, 1.5 instead of 0.2,
  // and that takes all three ratings to 100.
  ruvo_testing::write_file(game_ / "Drivers" / "Odd.rdr", driver_text("Odd", "1.5\r\n30\r\n40\r\n60\r\n50\r\n"));
  // Neither a pipe nor a folder named like a driver file is opened.
  fs::create_directories(content_ / "Drivers" / "Folder.rdr");
  // Opening a pipe for reading blocks until something writes to it, so a program that tried would
  // hang here instead of failing.
  ASSERT_EQ(::mkfifo((game_ / "Drivers" / "Pipe.rdr").c_str(), 0600), 0);
  // Pipe has a drive on record, so it earns its 3 points although no usable driver file exists.
  record("pipe", drive_record("Pipe", 1, {{"metres", 300}}));

  struct Case {
    std::string name;
    json expected;  // the members that must match
    std::size_t listed;
  };
  // The limits for the next level fit 250 times the square of the level: 250, 1000 and 4000 at
  // levels 1, 2 and 4. Long's 2501 points come from all 41 drives though only 40 are listed. Rated
  // shows the two sources: distance, stops and ratings come from the driver file, but points and
  // hours come from drive records, of which it has none.
  const std::vector<Case> cases = {
      {"Worked", {{"xp", 234}, {"level", 1}, {"exists", false}, {"km", 12.345}, {"stops", 20}, {"crashes", 1}}, 1},
      {"Long", {{"xp", 41 * 61}, {"hours", 41.0}, {"level", 4}, {"next_level_xp", 4000}}, 40},
      {"AlmostTwo", {{"xp", 249}, {"level", 1}, {"next_level_xp", 250}}, 1},
      {"Two", {{"xp", 250}, {"level", 2}, {"next_level_xp", 1000}}, 1},
      {"Crashy", {{"xp", 50}, {"crashes", 10}}, 2},
      {"\xC3\x89va", {{"xp", 100}}, 1},
      {"\xC3\xA9va", {{"xp", 0}, {"exists", false}}, 0},
      {"eva", {{"xp", 200}}, 1},
      {" \tRated ", {{"name", "Rated"}, {"file", "Drivers/Rated.rdr"}, {"exists", true}, {"rating_driving", 80.0},
                     {"rating_comfort", 60.0}, {"rating_tickets", 75.0}, {"km", 12.5}, {"stops", 10}, {"late", 2},
                     {"early", 3}, {"tickets", 7.0}, {"cash", 12.5}, {"crashes", 1}, {"hurt", 2}, {"xp", 0},
                     {"hours", 0.0}}, 0},
      {"Odd", {{"exists", true}, {"rating_driving", 100.0}, {"rating_comfort", 100.0}, {"rating_tickets", 100.0}}, 0},
      {"Nobody", {{"name", "Nobody"}, {"file", "Drivers/Nobody.rdr"}, {"exists", false}, {"xp", 0}, {"level", 1},
                  {"next_level_xp", 250}, {"hours", 0.0}, {"km", 0.0}, {"stops", 0}, {"tickets", 0.0},
                  {"rating_driving", 0.0}, {"rating_comfort", 0.0}, {"rating_tickets", 0.0}}, 0},
      {"Folder", {{"exists", false}}, 0},
      {"Pipe", {{"exists", false}, {"xp", 3}}, 1},
  };
  for (const Case& c : cases) {
    const ShellAnswer answer = api("profile", {{"name", c.name}});
    ASSERT_EQ(answer.status, 0) << c.name << ": " << answer.err;
    const json p = answer.json();
    // Only the members named in a row are compared. JSON numbers compare by value, so 80 and 80.0
    // are equal, and at() throws when a member is missing.
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(p.at(key), value) << c.name << " " << key;
    EXPECT_EQ(p.at("sessions").size(), c.listed) << c.name;
  }

  const json long_driver = api("profile", {{"name", "long"}}).json();
  EXPECT_EQ(long_driver["sessions"].front()["time"], 41);  // newest first
  EXPECT_EQ(long_driver["sessions"].back()["time"], 2);    // the oldest of 41 is counted, not listed
  const json eva = api("profile", {{"name", "eva"}}).json();
  // A "line" stored as null and a "tour" absent from the record both reach the page as null.
  EXPECT_TRUE(eva["sessions"][0]["line"].is_null());
  EXPECT_TRUE(eva["sessions"][0]["tour"].is_null());
  const json history = api("profile", {{"name", "Rated"}}).json();
  // Without drives the list is an empty array, not null.
  EXPECT_EQ(history["sessions"], json::array());

  // A name is a plain file name here too: no driver file elsewhere is read.
  ruvo_testing::write_file(tmp_.path() / "x.rdr", driver_text("x", "0\r\n0\r\n0\r\n0\r\n0\r\n"));
  // From either Drivers folder "../../x" leads to the x.rdr just written, so a missing check would
  // show as a profile instead of an error.
  for (const char* name : {"../../x", "..\\x", "c:x"}) {
    EXPECT_EQ(api("profile", {{"name", name}}).err, "error: the name must be a plain file name\n") << name;
  }
  EXPECT_EQ(api("profile", {{"name", "  "}}).err, "error: a profile needs a name\n");
}

TEST_F(DriverProfiles, TheListOfDrivers) {
  // Neither drivers nor records exist yet; the answer is an empty list, not an error.
  EXPECT_EQ(api("profiles").json(), json::array());
  ruvo_testing::write_file(content_ / "Drivers" / "eva.rdr", driver_text("eva", ""));
  // The ending is matched without regard to case, and the name is listed without it.
  ruvo_testing::write_file(game_ / "Drivers" / "Max.RDR", driver_text("Max", ""));
  ruvo_testing::write_file(game_ / "Drivers" / "eva.rdr", driver_text("eva", ""));
  ruvo_testing::write_file(game_ / "Drivers" / "notes.txt", "");
  fs::create_directories(game_ / "Drivers" / "Folder.rdr");
  ASSERT_EQ(::mkfifo((content_ / "Drivers" / "Pipe.rdr").c_str(), 0600), 0);
  // This drive belongs to the eva who has a driver file, so it adds no entry, and the file's
  // spelling is the one shown.
  record("a", drive_record("EVA", 3));
  // Otto has no driver file. His two spellings become one entry, with the spelling of the newer
  // drive.
  record("b", drive_record("Otto", 2));
  record("c", drive_record("OTTO", 1));
  record("d", R"({"time":4,"driver":"Broken")");

  // Capitals sort before small letters, which puts eva last.
  EXPECT_EQ(api("profiles").json(), json({"Max", "Otto", "eva"}));
}

TEST_F(DriverProfiles, NewDrivers) {
  ruvo_testing::write_file(game_ / "Drivers" / "Max.rdr", driver_text("Max", "0\r\n0\r\n0\r\n0\r\n1\r\n"));
  // These bytes are no driver file in the game's syntax, so a rewrite or conversion by the program
  // would show in the comparison below.
  ruvo_testing::write_file(content_ / "Drivers" / "Eva.rdr", "Eva's own bytes \xFF");
  const std::string game_files = ruvo_testing::tree_snapshot(game_);

  // Creating a driver that exists in either folder succeeds: it answers with that profile and
  // makes it the selected one, with the name trimmed.
  for (const char* existing : {"Max", " Eva "}) {
    const ShellAnswer made = api("profile_create", {{"name", existing}, {"sex", "F"}});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.json()["name"], std::string(ruvo_cfg::trim(existing)));
    EXPECT_EQ(json::parse(ruvo_testing::read_file(data() / "launcher.json"))["profile"],
              std::string(ruvo_cfg::trim(existing)));
  }
  EXPECT_EQ(ruvo_testing::read_file(content_ / "Drivers" / "Eva.rdr"), "Eva's own bytes \xFF");
  // Max exists only in the game folder and is used from there; no copy appears in the content
  // folder.
  EXPECT_FALSE(fs::exists(content_ / "Drivers" / "Max.rdr"));
  EXPECT_EQ(ruvo_testing::tree_snapshot(game_), game_files);

  // A blank name gets the same message as one with a separator, unlike the profile command, which
  // has its own text for it.
  for (const char* refused : {"a/b", "a\\b", "c:d", " ", ""}) {
    EXPECT_EQ(api("profile_create", {{"name", refused}, {"sex", ""}}).err,
              "error: the name must be a plain file name\n")
        << refused;
  }
  // Characters such as * and ? are ordinary in file names here and are accepted. A blank sex is
  // written as M.
  for (const char* taken : {"Star*", "Why?"}) {
    const ShellAnswer made = api("profile_create", {{"name", taken}, {"sex", " "}});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.json()["exists"], true) << taken;
    // The file is not compared as raw bytes: decode_text first turns its stored encoding into the
    // text the test searches.
    const std::string file = ruvo_cfg::decode_text(ruvo_testing::read_file(content_ / "Drivers" / (std::string(taken) + ".rdr")));
    EXPECT_NE(file.find("[ident]\r\n" + std::string(taken) + "\r\nM\r\n"), std::string::npos) << file;
  }
  // The sex is trimmed as well, so " F " is stored as F, and the new driver becomes the selected
  // one.
  const ShellAnswer chosen = api("profile_create", {{"name", "Ida"}, {"sex", " F "}});
  EXPECT_EQ(chosen.json()["exists"], true);
  EXPECT_NE(ruvo_cfg::decode_text(ruvo_testing::read_file(content_ / "Drivers" / "Ida.rdr")).find("Ida\r\nF\r\n"),
            std::string::npos);
  EXPECT_EQ(json::parse(ruvo_testing::read_file(data() / "launcher.json"))["profile"], "Ida");

  // Selecting takes the name as given, known or not.
  const ShellAnswer selected = api("profile_select", {{"name", " Nobody "}});
  ASSERT_EQ(selected.status, 0) << selected.err;
  // The spaces stay, whereas profile_create trims the name before storing it.
  EXPECT_EQ(selected.json()["profile"], " Nobody ");
}

TEST_F(DriverProfiles, DeletedDrivers) {
  ruvo_testing::write_file(game_ / "Drivers" / "Max.rdr", driver_text("Max", ""));
  ruvo_testing::write_file(content_ / "Drivers" / "Eva.rdr", driver_text("Eva", ""));
  record("max", drive_record("Max", 1));
  record("eva", drive_record("EVA", 2));
  record("ghost1", drive_record("ghost", 3));
  record("ghost2", drive_record("Ghost", 4));
  // The next three files must outlive the deletion of Ghost: an array around a matching record,
  // and two texts stored as JSON strings. None of them is an object with a driver of its own, so
  // none counts as Ghost's drive.
  record("list", json::array({drive_record("Ghost", 5)}));
  record("nameless", R"({"time":6,"map":"m"})");
  record("text", "Ghost");
  const std::string game_files = ruvo_testing::tree_snapshot(game_);

  // A driver from the game folder is refused before anything is removed, so Max's drive record
  // stays too.
  EXPECT_EQ(api("profile_delete", {{"name", "Max"}}).err,
            "error: 'Max' belongs to the original RUVO 2 installation, which is not changed\n");
  EXPECT_EQ(ruvo_testing::tree_snapshot(game_), game_files);
  EXPECT_TRUE(fs::exists(data() / "sessions" / "max"));

  // For a driver of the content folder both go: the file, and the drives recorded under the name
  // in any case, here EVA.
  EXPECT_EQ(api("profile_delete", {{"name", " Eva "}}).json(), true);
  EXPECT_FALSE(fs::exists(content_ / "Drivers" / "Eva.rdr"));
  EXPECT_FALSE(fs::exists(data() / "sessions" / "eva"));

  EXPECT_EQ(api("profile_delete", {{"name", "GHOST"}}).json(), true);  // no file anywhere: the records go
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(data() / "sessions")) left.push_back(e.path().filename().string());
  // A directory is read in no particular order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"list", "max", "nameless", "text"}));

  // From the game's Drivers folder this path would lead back to Max's file; the name check stops
  // it first.
  EXPECT_EQ(api("profile_delete", {{"name", "../Drivers/Max"}}).err, "error: the name must be a plain file name\n");
  fs::remove_all(data() / "sessions");
  // With no sessions folder and no such driver there is nothing to delete, and that still counts
  // as success.
  EXPECT_EQ(api("profile_delete", {{"name", "Nobody"}}).json(), true);
}
