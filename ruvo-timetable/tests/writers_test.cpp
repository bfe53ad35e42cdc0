/*
 * Checks how Line and Trip records are turned into file text and saved. The first tests compare
 * to_text with the expected bytes, then saved files are loaded again and compared with the
 * records. The rest cover the choice of code page from the files already in the folder, and the
 * saves that must be refused or fail. Such a save has to leave the folder as it was, which is
 * checked through snapshots or by looking for files left behind.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_timetable/timetable.hpp"
#include "ruvo_timetable/write.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ruvo_timetable;

constexpr const char* kNoCodePage = "its texts fit in no code page the map's timetable is written in";

// The fixed parts of both files, with CRLF line ends and blank lines included, since the tests
// below compare every byte.
const std::string kLineBanner =
    "-----------------------\r\nTime Table Line File\r\n-----------------------\r\n\r\nCreated with Kelvara\r\n\r\n";
const std::string kTripBanner =
    "-----------------------\r\nTime Table Trip File\r\n-----------------------\r\n\r\nCreated with Kelvara\r\n\r\n";
const std::string kRule = "------------------------------------\r\n";
const std::string kStations = ".........................\r\n        Stations\r\n.........................\r\n\r\n";
const std::string kProfiles = "\r\n.........................\r\n        Profiles\r\n.........................\r\n\r\n";

// Covers a tour with trips and one without, a negative middle value and a departure just short of
// midnight. The name stays empty because it is no part of the text.
Line sample_line() {
  Line l;
  l.priority = 2;
  l.user_allowed = true;
  l.tours = {{"12", "AI_Bus", "x", {{"T1", 1, 365.5F}, {"T2", 0, 0.0F}, {"T3", -1, 1439.999F}}},
             {"13", "AI_Bus", "", {}}};
  return l;
}

// Has only blocks that the trip writer supports, so it can be saved; the refusal tests below add
// one unsupported block at a time.
Trip sample_trip() {
  Trip t;
  t.terminus = "Markt";
  t.line = "5";
  t.stops = {100, -200};
  t.profiles = {{"Normal", 12.5F, {}, {{1, 2.25F}, {2, 4}}, {}}, {"Fast", 10, {}, {}, {}}};
  return t;
}

TEST(TimetableWriters, LineTextByTheByte) {
  // The departure 365.5 gives the comment 6:5:30 without leading zeros, and the value line keeps
  // three decimals. 1439.999 is 0.06 s short of midnight, so its comment rounds up to 24:0:0 while
  // the value stays exact.
  EXPECT_EQ(sample_line().to_text(),
            kLineBanner + "[userallowed]\r\n\r\n[priority]\r\n2\r\n" + kRule + "\r\n" +
                "[newtour]\r\n12\r\nAI_Bus\r\nx\r\n\r\n" + kRule + "\r\n" +
                "  Dep.: 6:5:30\r\n[addtrip]\r\nT1\r\n1\r\n365.500\r\n\r\n" +
                "  Dep.: 0:0:0\r\n[addtrip]\r\nT2\r\n0\r\n0.000\r\n\r\n" +
                "  Dep.: 24:0:0\r\n[addtrip]\r\nT3\r\n-1\r\n1439.999\r\n\r\n" + kRule + "\r\n" +
                "[newtour]\r\n13\r\nAI_Bus\r\n\r\n\r\n" + kRule + "\r\n");
  // The priority is written even when it is 0, but [userallowed] only when set.
  EXPECT_EQ(Line{}.to_text(), kLineBanner + "[priority]\r\n0\r\n");
}

TEST(TimetableWriters, TripTextByTheByte) {
  EXPECT_EQ(sample_trip().to_text(),
            kTripBanner + "[trip]\r\n\r\nMarkt\r\n5\r\n\r\n" + kStations +
                "[station_typ2]\r\n100\r\n\r\n[station_typ2]\r\n-200\r\n\r\n" + kProfiles +
                "[profile]\r\nNormal\r\n12.500\r\n\r\n[profile_man_dep_time]\r\n1\r\n2.250\r\n"
                "[profile_man_dep_time]\r\n2\r\n4.000\r\n[profile]\r\nFast\r\n10.000\r\n\r\n");
  EXPECT_EQ(Trip{}.to_text(), kTripBanner + "[trip]\r\n\r\n\r\n\r\n\r\n" + kStations + kProfiles);
}

TEST(TimetableWriters, DepartureCommentRoundsToWholeSeconds) {
  // 0.0083 minutes is 0.498 s and rounds to 0, while 0.0084 is 0.504 s and rounds to 1. For -1.5
  // the 90 s split into -1 minute and -30 seconds, each with its sign. 1e30 is held at the largest
  // 64-bit number of seconds, 9223372036854775807, which is 2562047788015215 hours, 30 minutes and
  // 7 seconds.
  const struct {
    float departure;
    const char* comment;
  } cases[] = {{420.5F, "  Dep.: 7:0:30"}, {0.0083F, "  Dep.: 0:0:0"}, {0.0084F, "  Dep.: 0:0:1"},
               {-1.5F, "  Dep.: 0:-1:-30"}, {1e30F, "  Dep.: 2562047788015215:30:7"}};
  for (const auto& c : cases) {
    Line l;
    l.tours = {{"1", "", "", {{"T", 0, c.departure}}}};
    EXPECT_NE(l.to_text().find(std::string(c.comment) + "\r\n[addtrip]"), std::string::npos) << c.comment;
  }
}

TEST(TimetableWriters, SavedFilesReadBackAsTheRecords) {
  ruvo_testing::TempDir dir;
  const Line line = sample_line();
  ASSERT_TRUE(line.save(dir / "L5.ttl"));
  const auto read_line = Line::load(dir / "L5.ttl");
  ASSERT_TRUE(read_line);
  // Fields are compared one by one because loading also fills in the name from the file, which the
  // sample lacks. For the trip below, name and path are cleared instead.
  EXPECT_EQ(read_line->tours, line.tours);
  EXPECT_EQ(read_line->priority, 2);
  EXPECT_TRUE(read_line->user_allowed);

  const Trip trip = sample_trip();
  ASSERT_TRUE(trip.save(dir / "T5.ttp"));
  auto read_trip = Trip::load(dir / "T5.ttp");
  ASSERT_TRUE(read_trip);
  read_trip->path.clear();
  read_trip->name.clear();
  EXPECT_EQ(*read_trip, trip);
}

struct CodePageCase {
  const char* what;
  std::map<std::string, std::string> files;  // the folder before the save; "T.ttl" is the target
  std::string text;
  std::optional<std::string> written;  // none: refused
};

TEST(TimetableWriters, CodePageOfTheFolder) {
  const std::string greek_and_cyrillic = "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0";
  const std::string line_5 = "\xD0\x9B\xD0\xB8\xD0\xBD\xD0\xB8\xD1\x8F 5";  // Cyrillic
  // A target with high bytes keeps its own encoding; otherwise the siblings are asked. In the last
  // case a.cfg comes before the UTF-8 file b.ttp and settles on a single-byte page, so the mixed
  // text is refused. Literals such as "\xDF" "e" are split because the e would otherwise be read
  // as another hex digit.
  const CodePageCase cases[] = {
      {"ASCII in an ASCII folder", {{"A.ttp", "plain"}, {"B.cfg", "plain"}}, "Line 5\r\n", "Line 5\r\n"},
      {"an ASCII folder takes windows-1252", {{"A.ttp", "plain"}}, "Stra\xC3\x9F" "e", "Stra\xDF" "e"},
      {"a windows-1250 file stays so", {{"T.ttl", "\xA3\xF3" "d\x9F G\xB3\xF3wna"}},
       "\xC5\x81\xC3\xB3" "d\xC5\xBA G\xC5\x82\xC3\xB3wna Dworzec", "\xA3\xF3" "d\x9F G\xB3\xF3wna Dworzec"},
      {"a UTF-8 target stays UTF-8", {{"T.ttl", "Stra\xC3\x9F" "e"}}, "Stra\xC3\x9F" "e 2", "Stra\xC3\x9F" "e 2"},
      {"Cyrillic in a windows-1252 folder goes to windows-1251", {{"A.ttl", "Stra\xDF" "e"}}, line_5,
       "\xCB\xE8\xED\xE8\xFF 5"},
      {"a lone Cyrillic letter would read back as another page", {{"A.ttl", "Stra\xDF" "e"}},
       "\xD0\x96 5", std::nullopt},
      {"Greek with Cyrillic fits no single-byte page", {{"A.ttp", "plain"}, {"T.ttl", "old"}}, greek_and_cyrillic,
       std::nullopt},
      {"Greek with Cyrillic beside a UTF-8 sibling", {{"Z.cfg", "Stra\xC3\x9F" "e"}}, greek_and_cyrillic,
       greek_and_cyrillic},
      {"track files never count", {{"a.ttr", "Stra\xC3\x9F" "e"}}, greek_and_cyrillic, std::nullopt},
      {"the first sibling with high bytes in path order decides",
       {{"a.cfg", "\xA3\xF3" "d\x9F G\xB3\xF3wna"}, {"b.ttp", "Stra\xC3\x9F" "e"}, {"T.ttl", "old"}},
       greek_and_cyrillic, std::nullopt},
  };
  for (const CodePageCase& c : cases) {
    // A new folder for each case, since files left from an earlier one would take part in choosing
    // the encoding.
    ruvo_testing::TempDir dir;
    for (const auto& [name, bytes] : c.files) ruvo_testing::write_file(dir / name, bytes);
    const std::string before = ruvo_testing::tree_snapshot(dir.path());
    const auto saved = write_text(dir / "T.ttl", c.text);
    if (c.written) {
      ASSERT_TRUE(saved) << c.what << ": " << saved.error().message;
      EXPECT_EQ(ruvo_testing::read_file(dir / "T.ttl"), *c.written) << c.what;
    } else {
      ASSERT_FALSE(saved) << c.what;
      EXPECT_EQ(saved.error().message, kNoCodePage) << c.what;
      EXPECT_EQ(saved.error().kind, ruvo_cfg::ErrorKind::InvalidData) << c.what;
      EXPECT_EQ(ruvo_testing::tree_snapshot(dir.path()), before) << c.what;  // nothing written, nothing left
    }
  }
}

TEST(TimetableWriters, TripSaveRefusesWhatItCannotWriteBack) {
  ruvo_testing::TempDir dir;
  // Each of the four trips differs from the savable sample by a single block, so each refusal has
  // one possible cause.
  Trip station = sample_trip();
  station.stations.push_back({"1", "", "Markt", "", "", "", "", ""});
  Trip arrival = sample_trip();
  arrival.profiles[1].man_arr_time = {{1, 2}};
  Trip other = sample_trip();
  other.profiles[0].otherstopping = {{1, 2}};
  Trip reverse = sample_trip();
  reverse.train_reverse = true;
  for (const Trip* t : {&station, &arrival, &other, &reverse}) {
    const auto saved = t->save(dir / "T.ttp");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "the trip has blocks the launcher cannot write back; it was not saved");
  }
  EXPECT_FALSE(fs::exists(dir / "T.ttp"));
}

TEST(TimetableWriters, TextsWithLineBreaksAreRefused) {
  ruvo_testing::TempDir dir;
  Trip trip = sample_trip();
  // Written as it stands, this would add a [trainreverse] line and read back as a different trip.
  // The other two records show that a lone \n or a lone \r is refused as well, also deep inside a
  // tour.
  trip.terminus = "Markt\r\n[trainreverse]";
  Line line = sample_line();
  line.tours[0].trips[1].trip = "T2\nT3";
  Line tour = sample_line();
  tour.tours[1].ai_group = "AI\r";
  EXPECT_FALSE(trip.save(dir / "T.ttp"));
  EXPECT_FALSE(line.save(dir / "L.ttl"));
  const auto saved = tour.save(dir / "L.ttl");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "a text holds a line break, which the file cannot keep; it was not saved");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TimetableWriters, ASaveReplacesTheFileWhole) {
  ruvo_testing::TempDir dir;
  // A link at the target is replaced; the file it pointed to is not written.
  ruvo_testing::write_file(dir / "elsewhere.ttl", "precious");
  fs::create_symlink(dir / "elsewhere.ttl", dir / "L.ttl");
  ASSERT_TRUE(Line{}.save(dir / "L.ttl"));
  EXPECT_FALSE(fs::is_symlink(dir / "L.ttl"));
  EXPECT_EQ(ruvo_testing::read_file(dir / "L.ttl"), Line{}.to_text());
  EXPECT_EQ(ruvo_testing::read_file(dir / "elsewhere.ttl"), "precious");

  // A write that fails leaves what was there and no temporary file.
  fs::create_directories(dir / "busy.ttl/inside");
  const std::string before = ruvo_testing::tree_snapshot(dir.path());
  // A folder that is not empty stands at the target and cannot be replaced by a file, so the save
  // must fail, name the path and clear away what it had begun.
  const auto failed = Line{}.save(dir / "busy.ttl");
  ASSERT_FALSE(failed);
  EXPECT_NE(ruvo_cfg::err(failed.error()).find((dir / "busy.ttl").string() + ": "), std::string::npos);
  EXPECT_EQ(ruvo_testing::tree_snapshot(dir.path()), before);
  // The save does not create a folder that is not there.
  EXPECT_FALSE(Line{}.save(dir / "missing/L.ttl"));
}

}  // namespace
