/*
 * Feeds short in-memory texts to the timetable parsers and compares the records that come out.
 * Most tests are tables of cases run in one loop, with the case's description or text printed on
 * failure. Together they fix how a file is read: a keyword counts only if its line matches
 * exactly, it takes a set number of following lines whatever they hold, and missing or unreadable
 * values become zero or empty. Track entries are the exception, with six or seven values.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ruvo_testing/fixtures.hpp"
#include "ruvo_timetable/timetable.hpp"

namespace {

using ruvo_cfg::CfgFile;
using namespace ruvo_timetable;

// The path goes in beside the text because Trip and Line take their names from it; the default
// suits tests that check no name.
CfgFile file_of(std::string_view text, const char* path = "maps/M/TTData/x.ttp") {
  return CfgFile::from_bytes(path, text);
}

TEST(TimetableParse, BusStops) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<BusStopEntry> stops;
  };
  // In the first case 4000000000 does not fit 32 bits and must survive, 1,5 reads as 1.5 and x as
  // 0. In the last, the second keyword lands in the id field and becomes 0, then B, 2 and 3 fill
  // the three values, so no second stop appears.
  const Case cases[] = {
      {"a whole block, leading blanks of the name kept",
       "[busstop]\n  Markt \t\n3\n4000000000\n1,5\n-2\nx\n",
       {{"  Markt", 3, 4000000000, {1.5, -2, 0}}}},
      {"the keyword as last line", "[busstop]", {{"", 0, 0, {0, 0, 0}}}},
      {"a capital B is no keyword", "[Busstop]\nA\n1\n2\n0\n0\n0\n", {}},
      {"a short block takes the next keyword as a value",
       "[busstop]\nA\n1\n[busstop]\nB\n2\n3\n0\n0\n0\n",
       {{"A", 1, 0, {0, 2, 3}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_busstops(file_of(c.text, "Busstops.cfg")), c.stops) << c.what;
}

TEST(TimetableParse, StationLinks) {
  const std::string link = "[StnLink]\n120.5\n7\n9\n1\n2\n3\n4\n5\n6\n";
  const std::string entry = "[StnLink_entry]\n1\n2\n3\n4\n5\n6\n7\n";
  // An entry belongs to the link read last before it, so the two entries after the first link are
  // its own, and the second link, with nothing behind it, has none.
  const auto links = parse_stnlinks(file_of(entry + link + entry + entry + "[stnlink]\n1\n2\n3\n" + link, "StnLinks.cfg"));
  ASSERT_EQ(links.size(), 2U);  // the lower-case keyword is none
  EXPECT_EQ(links[0].length, 120.5);
  EXPECT_EQ(links[0].from, 7);
  EXPECT_EQ(links[0].to, 9);
  EXPECT_EQ(links[0].values, (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(links[0].entries.size(), 2U);  // the entry before any link is dropped
  EXPECT_EQ(links[0].entries[0].values, (std::array<double, 7>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(links[1].entries.empty());
}

TEST(TimetableParse, Trips) {
  // The station block takes eight lines. Timing blocks attach to the latest profile, so Normal
  // gets one pair of each kind. The stop value abc still adds a stop, with id 0.
  const Trip t = Trip::parse(file_of(
      "comment\n[trip]\n  first \nMarkt\n 5 \n[station_typ2]\n100\n[station_typ2]\nabc\n"
      "[profile_man_dep_time]\n1\n2\n"  // before any profile: read and dropped
      "[station]\n1\n2\nMarkt  \n4\n5\n6\n7\n8\n"
      "[profile]\nNormal \n12,5\n[profile_man_arr_time]\n1\n0.5\n[profile_man_dep_time]\n2\n1.5\n"
      "[profile_otherstopping]\n3\n4\n[profile]\nFast\n1e40\n[trainreverse]\n",
      "maps/M/TTData/Line 5 Markt.ttp"));
  EXPECT_EQ(t.name, "Line 5 Markt");
  EXPECT_EQ(t.first_line, "first");
  EXPECT_EQ(t.terminus, "Markt");
  EXPECT_EQ(t.line, "5");
  EXPECT_EQ(t.stops, (std::vector<std::int64_t>{100, 0}));
  ASSERT_EQ(t.stations.size(), 1U);
  EXPECT_EQ(t.stations[0][2], "Markt");
  ASSERT_EQ(t.profiles.size(), 2U);
  EXPECT_EQ(t.profiles[0].name, "Normal");
  EXPECT_EQ(t.profiles[0].minutes, 12.5F);
  EXPECT_EQ(t.profiles[0].man_arr_time, (std::vector<std::pair<std::int32_t, float>>{{1, 0.5F}}));
  EXPECT_EQ(t.profiles[0].man_dep_time, (std::vector<std::pair<std::int32_t, float>>{{2, 1.5F}}));
  EXPECT_EQ(t.profiles[0].otherstopping, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 4}}));
  EXPECT_EQ(t.profiles[1].minutes, 0.0F);  // 1e40 is no 32-bit real
  EXPECT_TRUE(t.train_reverse);
}

TEST(TimetableParse, TripBlockEdges) {
  struct Case {
    const char* what;
    const char* text;
    const char* first_line;
    const char* terminus;
    std::size_t profiles;
  };
  // In the first case the three lines after [trip] become its texts: [profile] is the first text,
  // A the terminus and B the line, so no profile is opened.
  const Case cases[] = {
      {"a profile keyword right after the trip is its first text", "[trip]\n[profile]\nA\nB\n", "[profile]", "A", 0},
      {"a trailing blank makes no keyword", "[trip] \na\nb\nc\n", "", "", 0},
      {"a second block replaces the first", "[trip]\na\nb\nc\n[trip]\nd\ne\nf\n", "d", "e", 0},
      {"past the end the texts are empty", "[trip]\nonly", "only", "", 0},
  };
  for (const Case& c : cases) {
    const Trip t = Trip::parse(file_of(c.text));
    EXPECT_EQ(t.first_line, c.first_line) << c.what;
    EXPECT_EQ(t.terminus, c.terminus) << c.what;
    EXPECT_EQ(t.profiles.size(), c.profiles) << c.what;
  }
}

TEST(TimetableParse, Lines) {
  struct Case {
    const char* what;
    const char* text;
    std::int32_t priority;
    std::vector<Tour> tours;
    bool user_allowed = false;
  };
  // In the second case [addtrip] swallows [newtour], 1 and 2, so the first tour found is 7. The
  // priority 7,9 gives 7, cut and not rounded, while 9999999999 is held at the largest 32-bit
  // value.
  const Case cases[] = {
      {"tours and trips", "[userallowed]\n[newtour]\n1 \nAI_Bus\nx\n[addtrip]\nT1 \n2\n420.5\n[addtrip]\nT2\n0\n0\n",
       0, {{"1", "AI_Bus", "x", {{"T1", 2, 420.5F}, {"T2", 0, 0}}}}, true},
      {"an addtrip before any tour takes three lines and adds nothing",
       "[addtrip]\n[newtour]\n1\n2\n[newtour]\n7\nG\n\n", 0, {{"7", "G", "", {}}}},
      {"a comma priority", "[priority]\n7,9\n", 7, {}},
      {"a priority beyond 32 bits", "[priority]\n9999999999\n", 2147483647, {}},
      {"the last priority wins", "[priority]\n3\n[priority]\n-4\n", -4, {}},
      {"a departure of 1e40 is no 32-bit real", "[newtour]\n1\n\n\n[addtrip]\nT\n1\n1e40\n", 0,
       {{"1", "", "", {{"T", 1, 0}}}}},
  };
  for (const Case& c : cases) {
    const Line l = Line::parse(file_of(c.text, "L.ttl"));
    EXPECT_EQ(l.name, "L") << c.what;
    EXPECT_EQ(l.priority, c.priority) << c.what;
    EXPECT_EQ(l.tours, c.tours) << c.what;
    EXPECT_EQ(l.user_allowed, c.user_allowed) << c.what;
  }
}

TEST(TimetableParse, TrackEntriesOfSixOrSevenValues) {
  const std::string six = "[track_entry]\n1\n2\n3\n4\n5\n6\n";
  // After six values the next line joins as the seventh only if it is a number, blanks around it
  // allowed. In the first text that line is empty, so the 7 behind it is not reached.
  const std::string cases_text[] = {
      six + "\n7\n",
      six + "12.5\n",
      six + " 12.5 \n8\n",
      six + "label:\n",
      six + "label: \n[track_entry]\n1\n1\n1\n1\n1\n1\n",
      six + "[track_entry] \n",
      six + six,
      six,
  };
  const std::vector<double> v6 = {1, 2, 3, 4, 5, 6};
  const std::vector<std::vector<std::vector<double>>> expected = {
      {v6},
      {{1, 2, 3, 4, 5, 6, 12.5}},
      {{1, 2, 3, 4, 5, 6, 12.5}},  // never an eighth
      {v6},
      {v6, {1, 1, 1, 1, 1, 1}},  // the label line is not consumed, the next keyword is found
      {v6},                      // a keyword with a trailing blank is still no value
      {v6, v6},
      {v6},
  };
  // Texts and expected results are paired by index, so a new case needs an entry at the same place
  // in both lists.
  for (std::size_t i = 0; i < std::size(cases_text); ++i) {
    const Track t = Track::parse(file_of(cases_text[i], "t.ttr"));
    std::vector<std::vector<double>> got;
    for (const TrackEntry& e : t.entries) got.push_back(e.values);
    EXPECT_EQ(got, expected[i]) << cases_text[i];
  }
}

TEST(TimetableParse, IsNamedFoldsAsciiLettersOnly) {
  struct Case {
    const char* name;
    const char* text;
    bool named;
  };
  // Blanks at both ends are ignored on either side, but one inside counts, so A5 is not A 5.
  const Case cases[] = {
      {"Linie 5", "  linie 5\t", true},
      {" ABC ", "abc", true},
      {"Straße", "STRASSE", false},
      {"\xC3\xA4rger", "\xC3\x84RGER", false},  // ä and Ä differ outside ASCII
      {"\xC3\xA4rger", "\xC3\xA4RGER", true},
      {"A5", "A 5", false},
  };
  for (const Case& c : cases) {
    Trip t;
    t.name = c.name;
    EXPECT_EQ(t.is_named(c.text), c.named) << c.name << " / " << c.text;
  }
}

TEST(TimetableParse, NamesComeFromTheFileName) {
  // Only the last extension is cut, so Tour.2.ttp keeps its .2. The byte FF is not valid UTF-8 and
  // turns into the three-byte replacement character. A path without a file name gives an empty
  // name.
  EXPECT_EQ(Trip::parse(file_of("", "dir/Tour.2.ttp")).name, "Tour.2");
  EXPECT_EQ(Trip::parse(file_of("", "dir/\xFFgo.ttp")).name, "\xEF\xBF\xBDgo");
  EXPECT_EQ(Line::parse(file_of("", "dir/")).name, "");
  EXPECT_EQ(Line::parse(file_of("", "")).name, "");
}

}  // namespace
