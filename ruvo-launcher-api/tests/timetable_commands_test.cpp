// The timetable editor's four commands through the driver program: reading,
// saving lines and new trips, and the reset that gives the map its own
// timetable back, with the original installation unchanged throughout.
#include <gtest/gtest.h>

#include <thread>

#include "ruvo_launcher_api/timetable.hpp"
#include "timetable_home.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using nlohmann::json;
using timetable_fixture::kEigen;
using timetable_fixture::kHaselmark;
using timetable_fixture::kSummer;

// The tests build JSON arguments with small helpers, send them through `done` or `failed`, and
// then check both the answer and the files on disk. Saving to Haselmark, which lies in the game
// folder, goes into a copy in the content folder; Eigen already lies in the content folder and is
// changed in place, with backups and a list of added trips. The reset undoes both kinds, and its
// tests first save something for it to undo. Snapshots of the game folder taken before and after
// show that it stayed as it was.
class TimetableCommands : public TimetableHome {
 protected:
  // Without a date the key is left out of the arguments altogether, not sent as null.
  json read(const std::string& map = kHaselmark, std::optional<std::string> date = std::nullopt) {
    json args{{"map", map}};
    if (date) args["date"] = *date;
    return done("timetable", args);
  }
  // The result points into `answer`, so with a temporary it is good only until the end of the full
  // expression. The name must match exactly, case included, and null means that there is no such
  // line.
  static const json* line(const json& answer, std::string_view name) {
    for (const json& l : answer["lines"]) {
      if (l["name"] == name) return &l;
    }
    return nullptr;
  }
  static std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const json& e : list) out.push_back(e["name"]);
    return out;
  }
  // `done` expects status 0 even when a line is refused: the refusal stands in the answer's
  // `error`, beside the names saved before it.
  json save_lines(const json& lines, const std::string& map = kHaselmark, const char* date = nullptr) {
    json args{{"map", map}, {"lines", lines}};
    if (date != nullptr) args["date"] = date;
    return done("timetable_save", args);
  }
  // The runs keep the order given here, so a test can pass them unsorted and see what the save
  // makes of them.
  static json tour(std::string number, std::vector<std::pair<std::string, double>> runs) {
    json trips = json::array();
    for (const auto& [trip, at] : runs) trips.push_back({{"trip", trip}, {"departure", at}});
    return {{"number", std::move(number)}, {"ai_group", "G"}, {"trips", trips}};
  }
  // `more` is merged last, so it adds fields such as `line` or `minutes` and would also replace
  // `name` or `stops`.
  json trip_args(const std::string& name, std::vector<std::int64_t> stops, json more = json::object(),
                 const std::string& map = kHaselmark) const {
    json trip{{"name", name}, {"stops", stops}};
    trip.update(more);
    return {{"map", map}, {"trip", trip}};
  }
};

TEST_F(TimetableCommands, Reading) {
  driver_ = true;
  const json answer = read();
  EXPECT_EQ(answer["folder"], "Haselmark");
  // The fixture writes b, k, 5, X12; the answer sorts them without regard to case, which puts X12
  // after k.
  EXPECT_EQ(names(answer["lines"]), (std::vector<std::string>{"5", "b", "k", "X12"}));
  // The summer's lines come first in the timetable; the two that lower-case
  // alike keep that order, though a byte order of the names would not.
  EXPECT_EQ(names(read(kHaselmark, kSummer)["lines"]), (std::vector<std::string>{"5", "b", "\u212A", "k", "S1", "X12"}));
  // Repeated stops and links keep their first entry; lengths to whole metres.
  EXPECT_EQ(answer["stops"], json::parse(R"([{"id":10,"name":"Ten"},{"id":11,"name":"Eleven"},
    {"id":12,"name":"Twelve"},{"id":20,"name":"Far"},{"id":21,"name":"Near"}])"));
  // 120.5 m rounds up to 121 and 120.4 m down to 120. The pairs have a direction: 20 to 21 and 21
  // to 20 are separate links with their own lengths.
  EXPECT_EQ(answer["links"], json::parse("[[10,11,650.0],[11,12,1300.0],[12,10,400.0],[20,21,30.0],[21,20,121.0],"
                                         "[11,10,120.0]]"));
  // Compared as text because JSON equality takes 121 and 121.0 for the same number, and the answer
  // has to carry the decimal point.
  EXPECT_EQ(answer["links"][4][2].dump(), "121.0");
  const json& five = *line(answer, "5");
  EXPECT_EQ(five, json::parse(R"({"name":"5","user_allowed":true,"priority":2,"tours":[{"number":"1",
    "ai_group":"G","extra":"1023","trips":[{"trip":"t1","profile":0,"departure":480.0}]}]})"));
  ASSERT_EQ(names(answer["trips"]), (std::vector<std::string>{"bare", "t1"}));
  EXPECT_EQ(answer["trips"][1], json::parse(R"({"name":"t1","line":"5","terminus":"Zoo","profiles":["std"],
    "stops":[10,11,12],"minutes":10.0})"));
  // A trip without a profile has no duration to report: null, not zero.
  EXPECT_EQ(answer["trips"][0]["minutes"], nullptr);
  EXPECT_EQ(answer["trips"][0]["profiles"], json::array());
}

TEST_F(TimetableCommands, SavingLines) {
  const std::string before = ruvo_testing::tree_snapshot(game_);
  json lines = json::array();
  // The runs go in at 480, 360, 360 and are read back below by departure, with x still before y at
  // the equal time. The blanks round the name are dropped.
  lines.push_back({{"name", " N5 "}, {"user_allowed", true}, {"tours", {tour("1", {{"t1", 480}, {"x", 360}, {"y", 360}})}}});
  // Differs from the existing X12 in case alone, so it must replace that line's file instead of
  // adding a second one.
  lines.push_back({{"name", "x12"}, {"priority", 7}});
  // The first two tours are fine, but the -1 in the third refuses the whole line, and nothing of
  // it is written.
  lines.push_back({{"name", "5"}, {"tours", {tour("1", {{"t1", 10}}), tour("2", {}), tour("3", {{"t1", -1}})}}});
  // Comes after the refused line, so it is neither saved nor named in the error: the first refusal
  // ends the run.
  lines.push_back({{"name", "COM1"}});
  const json answer = save_lines(lines);
  // The names are those asked for, trimmed; x12 is listed so although its file keeps the spelling
  // X12.ttl.
  EXPECT_EQ(answer["saved"], json::array({"N5", "x12"}));
  EXPECT_EQ(answer["error"], "line 5: tour 3: a departure is not a time");
  EXPECT_TRUE(fs::exists(copy() / "TTData" / "N5.ttl"));
  EXPECT_TRUE(fs::exists(copy() / "TTData" / "X12.ttl"));
  EXPECT_FALSE(fs::exists(copy() / "TTData" / "x12.ttl"));

  const json after = read();
  const json* n5 = line(after, "N5");
  ASSERT_NE(n5, nullptr);
  EXPECT_EQ((*n5)["tours"][0]["trips"], json::parse(R"([{"trip":"x","profile":0,"departure":360.0},
    {"trip":"y","profile":0,"departure":360.0},{"trip":"t1","profile":0,"departure":480.0}])"));
  EXPECT_EQ((*line(after, "X12"))["priority"], 7);
  EXPECT_EQ((*line(after, "5"))["tours"][0]["trips"][0]["departure"], 480.0);  // line 5 untouched

  // A line of the summer's scenario goes into the scenario's copy with its Chrono.cfg.
  const json summer = save_lines(json::array({{{"name", "s1"}, {"tours", {tour("9", {{"t1", 60}})}}}}), kHaselmark, kSummer);
  EXPECT_EQ(summer["error"], nullptr);
  // Asked for as "s1", yet written under the scenario's own spelling.
  EXPECT_TRUE(fs::exists(copy() / "chrono" / "Summer" / "TTData" / "S1.ttl"));
  EXPECT_TRUE(fs::exists(copy() / "chrono" / "Summer" / "Chrono.cfg"));
  EXPECT_EQ((*line(read(kHaselmark, kSummer), "S1"))["tours"][0]["number"], "9");

  // Nothing at all: no error, nothing saved.
  EXPECT_EQ(save_lines(json::array()), json::parse(R"({"saved":[],"error":null})"));
  EXPECT_EQ(ruvo_testing::tree_snapshot(game_), before);
}

TEST_F(TimetableCommands, SavingInPlaceKeepsTheFirstVersion) {
  // Read before any save, as the backup must equal this text after the second save too. A backup
  // renewed each time would hold the first edit, and the reset could no longer bring the original
  // back.
  const std::string first = ruvo_testing::read_file(eigen() / "L1.ttl");
  save_lines(json::array({{{"name", "L1"}, {"tours", {tour("1", {{"a", 1}})}}}}), kEigen);
  EXPECT_EQ(ruvo_testing::read_file(eigen() / "L1.ttl.orig"), first);
  save_lines(json::array({{{"name", "L1"}, {"tours", {tour("2", {{"a", 2}})}}}}), kEigen);
  EXPECT_EQ(ruvo_testing::read_file(eigen() / "L1.ttl.orig"), first);
  // The marker tells the reset to delete a whole folder, so it must not appear in one that was not
  // copied.
  EXPECT_FALSE(fs::exists(eigen() / ".kelvara-ttdata-copy"));
  // A bad map fails the command itself, unlike a bad line, which is reported inside a successful
  // answer.
  EXPECT_EQ(failed("timetable_save", {{"map", "nowhere.cfg"}, {"lines", json::array()}}),
            "nowhere.cfg is not a map file");
}

TEST_F(TimetableCommands, SavingTrips) {
  const std::string before = ruvo_testing::tree_snapshot(game_);
  // 650 m + 1300 m and one stop between: ceil(5.35) minutes.
  EXPECT_EQ(done("timetable_trip_save", trip_args(" Rund ", {10, 11, 12}, {{"line", " 5 "}})), (json{{"name", "Rund"}}));
  // A duration of -3 is not taken over; the trip comes out with 1 minute.
  EXPECT_EQ(done("timetable_trip_save", trip_args("Kurz", {20, 21}, {{"minutes", -3}})), (json{{"name", "Kurz"}}));
  // A positive duration is kept with its fraction, and a given terminus is trimmed. Without one,
  // the name of the last stop is used, as with "Twelve" and "Near" below.
  EXPECT_EQ(done("timetable_trip_save", trip_args("Genau", {20, 21}, {{"minutes", 12.5}, {"terminus", " Hof "}})),
            (json{{"name", "Genau"}}));
  const json trips = read()["trips"];
  // Returns a copy, or a null value for an unknown name, so that the comparisons fail with a
  // message and nothing is dereferenced.
  const auto trip = [&trips](std::string_view name) {
    for (const json& t : trips) {
      if (t["name"] == name) return t;
    }
    return json();
  };
  EXPECT_EQ(trip("Rund"), json::parse(R"({"name":"Rund","line":"5","terminus":"Twelve","profiles":["standard"],
    "stops":[10,11,12],"minutes":6.0})"));
  EXPECT_EQ(trip("Kurz")["minutes"], 1.0);
  EXPECT_EQ(trip("Kurz")["terminus"], "Near");
  EXPECT_EQ(trip("Genau")["minutes"], 12.5);
  EXPECT_EQ(trip("Genau")["terminus"], "Hof");
  EXPECT_TRUE(fs::exists(copy() / "TTData" / "Rund.ttp"));
  EXPECT_FALSE(fs::exists(copy() / "TTData" / ".kelvara-new-trips"));  // a marked copy keeps no list

  struct Refused {
    json args;
    std::string text;
  };
  // Links count in their direction: 12 to 10 exists, 10 to 12 does not. An unknown stop is named
  // by its number. The file name is checked before the stops, hence "not a file name" for a trip
  // with none. " rUND" is trimmed and clashes with Rund despite its case. Stop 99 belongs to the
  // summer's scenario, so without a date there is no way to it.
  const std::vector<Refused> refused{
      {trip_args("a/b", {}), "not a file name"},
      {trip_args("Solo", {10}), "A trip needs two stops at least."},
      {trip_args(" rUND", {10, 11}), "A trip named rUND is there already"},
      {trip_args("Zurueck", {10, 12}), "The map has no way from Ten to Twelve"},
      {trip_args("Fremd", {10, 77}), "The map has no way from Ten to 77"},
      {trip_args("Fest", {12, 99}, {{"target_line", "5"}}), "The map has no way from Twelve to 99"},
      {trip_args("../x", {10, 11}, json::object(), "/maps/Haselmark/global.cfg"),
       "/maps/Haselmark/global.cfg is not a map file"},
  };
  for (const Refused& r : refused) EXPECT_EQ(failed("timetable_trip_save", r.args), r.text) << r.args.dump();

  // The event stop of the summer: not into a base line, else into the scenario's copy.
  json event = trip_args("Fest", {12, 99}, {{"target_line", "5"}});
  // With the date the link from 12 to 99 exists, so the refusal now comes from the target line,
  // which belongs to the base timetable.
  event["date"] = kSummer;
  EXPECT_EQ(failed("timetable_trip_save", event),
            "This trip uses a Chrono event stop or link and cannot be added to a base line");
  // A null target line counts as none given, which leaves the scenario free to take the trip.
  event["trip"]["target_line"] = nullptr;
  EXPECT_EQ(done("timetable_trip_save", event), (json{{"name", "Fest"}}));
  EXPECT_TRUE(fs::exists(copy() / "chrono" / "Summer" / "TTData" / "Fest.ttp"));
  EXPECT_EQ(ruvo_testing::read_file(copy() / "chrono" / "Summer" / ".kelvara-chrono-cfg-copy"), "1");
  EXPECT_EQ(ruvo_testing::tree_snapshot(game_), before);

  // Written in place: the list of added trips gains a line.
  done("timetable_trip_save", trip_args("Neu", {1, 2}, json::object(), kEigen));
  done("timetable_trip_save", trip_args("Neu2", {1, 2}, json::object(), kEigen));
  // One file name per line in the order of saving; the reset reads this list to know which trips
  // to delete.
  EXPECT_EQ(ruvo_testing::read_file(eigen() / ".kelvara-new-trips"), "Neu.ttp\nNeu2.ttp\n");
}

TEST_F(TimetableCommands, TwoSavesOfOneNameInTwoThreads) {
  // Sized before the threads start, so the references they hold stay valid.
  std::vector<ruvo_launcher_api::Answer<json>> answers(2);
  std::vector<std::thread> threads;
  for (auto& answer : answers) {
    threads.emplace_back([this, &answer] {
      // Each thread has its own host and calls the command directly; the fixture's `api` would
      // share `host_` between them.
      ruvo_testing::TestPlatform host;
      answer = ruvo_launcher_api::call("timetable_trip_save", trip_args("Doppelt", {1, 2}, json::object(), kEigen), host);
    });
  }
  for (auto& t : threads) t.join();
  // Exactly one may succeed. If looking for the name and writing the file were not one step, both
  // could find it free.
  ASSERT_NE(static_cast<bool>(answers[0]), static_cast<bool>(answers[1]));
  const auto& loser = answers[0] ? answers[1] : answers[0];
  EXPECT_EQ(loser.error(), "A trip named Doppelt is there already");
  EXPECT_EQ(ruvo_testing::read_file(eigen() / ".kelvara-new-trips"), "Doppelt.ttp\n");
}

TEST_F(TimetableCommands, ResetCopiesFirstThenInPlace) {
  driver_ = true;
  const std::string game_before = ruvo_testing::tree_snapshot(game_);
  // Kept to show that the reset brings back the very bytes from before the save.
  const std::string eigen_l2 = ruvo_testing::read_file(eigen() / "L2.ttl");
  // Copies of the base and of the scenario, with a file of the player's beside the scenario's Chrono.cfg.
  save_lines(json::array({{{"name", "5"}}}));
  save_lines(json::array({{{"name", "S1"}}}), kHaselmark, kSummer);
  ruvo_testing::write_file(copy() / "chrono" / "Summer" / "mine.txt", "the player's");
  // In place in the content map: two backups and one trip.
  save_lines(json::array({{{"name", "L1"}}, {{"name", "L2"}}}), kEigen);
  done("timetable_trip_save", trip_args("Neu", {1, 2}, json::object(), kEigen));

  // `removed` tells whether copies were deleted, `restored` counts changes undone in place; this
  // map has only copies.
  EXPECT_EQ(done("timetable_reset", {{"map", kHaselmark}}),
            json::parse(R"({"folder":"Haselmark","removed":true,"restored":0})"));
  EXPECT_FALSE(fs::exists(copy() / "TTData"));
  EXPECT_FALSE(fs::exists(copy() / "chrono" / "Summer" / "TTData"));
  EXPECT_FALSE(fs::exists(copy() / "chrono" / "Summer" / "Chrono.cfg"));
  // The reset takes its own files out of the scenario folder one by one, so a file of the player's
  // keeps the folder alive.
  EXPECT_TRUE(fs::exists(copy() / "chrono" / "Summer" / "mine.txt"));
  // The saved line had no tours, so a single tour proves that the game's version is read again.
  EXPECT_EQ((*line(read(), "5"))["tours"].size(), 1U);  // the game's own line again
  EXPECT_EQ(done("timetable_reset", {{"map", kHaselmark}}),
            json::parse(R"({"folder":"Haselmark","removed":false,"restored":0})"));

  // A scenario folder holding only the editor's files goes with them.
  save_lines(json::array({{{"name", "S1"}}}), kHaselmark, kSummer);
  fs::remove(copy() / "chrono" / "Summer" / "mine.txt");
  done("timetable_reset", {{"map", kHaselmark}});
  EXPECT_FALSE(fs::exists(copy() / "chrono" / "Summer"));

  // Three: the backups of L1 and L2 put back, and the added trip Neu deleted. Nothing counts as
  // removed, since this folder carries no copy marker.
  EXPECT_EQ(done("timetable_reset", {{"map", kEigen}}), json::parse(R"({"folder":"Eigen","removed":false,"restored":3})"));
  EXPECT_FALSE(fs::exists(eigen() / "Neu.ttp"));
  EXPECT_FALSE(fs::exists(eigen() / ".kelvara-new-trips"));
  EXPECT_FALSE(fs::exists(eigen() / "L1.ttl.orig"));
  EXPECT_EQ(ruvo_testing::read_file(eigen() / "L2.ttl"), eigen_l2);
  EXPECT_TRUE(fs::is_directory(eigen()));  // the base folder stays
  EXPECT_EQ(ruvo_testing::tree_snapshot(game_), game_before);
}

TEST_F(TimetableCommands, CopiesGoWhereTheContentFolderSpellsTheMap) {
  // A mod left the map's folder in the content folder in its own case.
  const fs::path own = content_ / "maps" / "HASELMARK";
  ruvo_testing::write_file(own / "readme.txt", "a mod's");
  save_lines(json::array({{{"name", "5"}}}));
  save_lines(json::array({{{"name", "S1"}}}), kHaselmark, kSummer);
  EXPECT_TRUE(fs::exists(own / "TTData" / "5.ttl"));
  EXPECT_TRUE(fs::exists(own / "chrono" / "Summer" / "Chrono.cfg"));
  EXPECT_FALSE(fs::exists(copy())) << "a second folder of the map beside the first";
  // The game's S1 has one tour and the saved one has none, so zero can come only from the copy.
  EXPECT_EQ((*line(read(kHaselmark, kSummer), "S1"))["tours"].size(), 0U) << "read from the copy";

  EXPECT_EQ(done("timetable_reset", {{"map", kHaselmark}})["removed"], true);
  EXPECT_FALSE(fs::exists(own / "TTData"));
  EXPECT_FALSE(fs::exists(own / "chrono" / "Summer"));
  EXPECT_TRUE(fs::exists(own / "readme.txt"));
}

TEST_F(TimetableCommands, ResetWhenCopiesAndInPlaceChangesMeet) {
  // An in-place scenario folder of a content map beside a marked copy of its base.
  content::write_timetable(content_ / "maps" / "Eigen" / "Chrono" / "Fest" / "TTData", {{}, {}, {}, {{"F", true, 0, {}}}});
  const fs::path fest = content_ / "maps" / "Eigen" / "Chrono" / "Fest" / "TTData";
  ruvo_testing::write_file(fest / "F.ttl.orig", "the first F");
  // The real timetable is moved aside so that a folder holding just the marker can stand in its
  // place. The marker's text here is not what the editor writes; its presence is enough.
  fs::rename(eigen(), content_ / "maps" / "Eigen" / "TTData-player");
  ruvo_testing::write_file(eigen() / ".kelvara-ttdata-copy", "x");
  // While a marked copy exists, the reset deletes that and leaves in-place backups alone; the
  // second call finds no copy and restores F.
  EXPECT_EQ(done("timetable_reset", {{"map", kEigen}})["removed"], true);
  EXPECT_EQ(ruvo_testing::read_file(fest / "F.ttl.orig"), "the first F");
  EXPECT_EQ(done("timetable_reset", {{"map", kEigen}})["restored"], 1);
  EXPECT_EQ(ruvo_testing::read_file(fest / "F.ttl"), "the first F");
}

TEST_F(TimetableCommands, AListOfAddedTripsDeletesOnlyPlainNames) {
  // "x" and "b" are what "../x" and "a/b" would hit if they were cut down to their last part.
  // "CON" is listed but is no allowed file name, and "keep.ttp" is not listed at all.
  for (const char* kept : {"x", "b", "CON", "keep.ttp"}) ruvo_testing::write_file(eigen() / kept, kept);
  ruvo_testing::write_file(content_ / "maps" / "Eigen" / "x", "outside");
  ruvo_testing::write_file(eigen() / "gone.ttp", "added");
  ruvo_testing::write_file(eigen() / ".kelvara-new-trips", "../x\na/b\nCON\n..\n gone.ttp \nmissing.ttp\n");
  // The entry for gone.ttp is trimmed before use. The listed file that does not exist is passed
  // over and not counted.
  EXPECT_EQ(done("timetable_reset", {{"map", kEigen}})["restored"], 1);
  EXPECT_FALSE(fs::exists(eigen() / "gone.ttp"));
  for (const char* kept : {"x", "b", "CON", "keep.ttp"}) EXPECT_TRUE(fs::exists(eigen() / kept)) << kept;
  EXPECT_TRUE(fs::exists(content_ / "maps" / "Eigen" / "x"));
}

TEST_F(TimetableCommands, BadMapsWriteNothing) {
  // Without this call, the folders laid out by the first command would show up as a difference in
  // the snapshot.
  read();  // the content folder laid out by a first call
  const std::string before = ruvo_testing::tree_snapshot(t_.path());
  // An absolute path, one with a step upwards and one without a map folder; each must be refused
  // by all three writing commands.
  for (const std::string map : {"/maps/Haselmark/global.cfg", "maps/../maps/Haselmark/global.cfg", "global.cfg"}) {
    const std::string expected = map + " is not a map file";
    EXPECT_EQ(failed("timetable_save", {{"map", map}, {"lines", json::array({{{"name", "N"}}})}}), expected);
    EXPECT_EQ(failed("timetable_trip_save", trip_args("T", {10, 11}, json::object(), map)), expected);
    EXPECT_EQ(failed("timetable_reset", {{"map", map}}), expected);
  }
  EXPECT_EQ(ruvo_testing::tree_snapshot(t_.path()), before);
}

}  // namespace
