/*
 * Checks how a driver's personnel file is parsed, judged for odd ratings, saved and loaded again,
 * and how counts per bus add up. Parsing cases go through driver_of and need no disk, while saving
 * and loading work in a temporary folder made anew in each test that needs one. Expected file
 * contents are spelled out as UTF-16 text and turned into bytes by le_bytes, so a change in the
 * writer shows up as a byte difference. The 64-bit limits of the bus counts are tried both by
 * direct calls of add_bus_hektom and through parsed sections.
 */
#include "ruvo_content/driver.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/log_capture.hpp"

namespace {

using ruvo_content::driver::add_bus_hektom;
using ruvo_content::driver::BusHektom;
using ruvo_content::driver::Driver;
using ruvo_content::driver::ratings_consistent;

// The name given to the bytes becomes the record's path, which the first test checks as "d.rdr".
Driver driver_of(std::string_view text) { return Driver::parse(ruvo_cfg::CfgFile::from_bytes("d.rdr", text)); }

// UTF-16 text as the little-endian bytes of a file.
std::string le_bytes(std::u16string_view text) {
  std::string out;
  for (const char16_t u : text) {
    // The low byte goes first. The bus sign U+1F68C is the pair D83D DE8C, so it comes out as the
    // bytes 3D D8 8C DE.
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

}  // namespace

TEST(Driver, ReadsEverySection) {
  const Driver d = driver_of(
      "-----------------------\r\nDriver File\r\n\r\n"
      "[ident]\r\nAnna Berg  \r\nF\r\n7\r\n99999999999\r\n"
      "[busstops]\r\n120\r\n4\r\n2\r\n"
      "[Hektom]\r\n55\r\n"  // not the game's spelling: no keyword, and 55 is plain text
      "[crashs]\r\n1\r\n2\r\n3\r\n4\r\n"
      "[tickets]\r\n3\r\n12,5\r\n"
      "[perbusinfo]\r\nMAN Lion\r\n12.4\r\n"
      "[perbusinfo]\r\n   \r\n50\r\n"
      "[perbusinfo]\r\nman lion\r\n1\r\n"
      "[perbusinfo]\r\nMAN Lion\r\n7.5\r\n"
      "[busstops]\r\n5\r\n");
  EXPECT_EQ(d.path, "d.rdr");
  EXPECT_EQ(d.name, "Anna Berg");
  EXPECT_EQ(d.sex, "F");
  // 99999999999 does not fit into 32 bits, so it stops at the largest value instead of wrapping
  // round.
  EXPECT_EQ(d.ident_numbers, (std::array<std::int32_t, 2>{7, 2147483647}));
  // A section read twice takes its new values; lines missing at the end read as 0.
  EXPECT_EQ(d.stops, 5);
  EXPECT_EQ(d.late, 0);
  EXPECT_EQ(d.early, 0);
  EXPECT_EQ(d.hektom, 0.0);
  EXPECT_EQ(d.crashs, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(d.tickets, 3.0);
  // A decimal comma is accepted when reading: "12,5" gives 12.5. The writer uses a point.
  EXPECT_EQ(d.cash, 12.5);
  // 12.4 and 7.5 round to 12 and 8; a blank bus name adds nothing; names keep their case.
  EXPECT_EQ(d.perbusinfo, (std::vector<BusHektom>{{"MAN Lion", 20}, {"man lion", 1}}));
}

// A set of ratings is kept when its five numbers are finite and not negative, the first is at most
// 1, the second is at most the fifth, and the fourth is at most twice the third plus a tiny slack.
// The cases sit on both sides of these borders, for example 1 against 1.01 in the first place.
TEST(Driver, RatingsThatCannotBeTheGamesCountersStartAfresh) {
  struct Case {
    std::array<double, 5> rating;
    bool kept;
  };
  const Case cases[] = {
      {{0.2, 3, 10, 20, 5}, true},     // 20 is at most 2 * 10 + 1e-9
      {{0, 0, 0, 0, 0}, true},
      {{1, 5, 0, 1e-9, 5}, true},
      {{0.5, 3, 10, 15, 4}, true},     // 3 is within its total of 4
      {{0.5, 5, 10, 15, 4}, false},    // comfort counter above its total
      {{1.01, 0, 0, 0, 0}, false},
      {{-0.1, 0, 0, 0, 0}, false},
      {{0, -1, 0, 0, 0}, false},
      {{0, 0, -1, 0, 0}, false},
      {{0, 0, 1, 2.1, 0}, false},
      {{0, 0, 0, std::numeric_limits<double>::infinity(), 0}, false},
      {{0, 0, 0, 0, std::numeric_limits<double>::quiet_NaN()}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ratings_consistent(c.rating), c.kept) << c.rating[0] << " " << c.rating[3];

  ruvo_testing::TempDir dir;
  const auto file = dir / "Drivers" / "Anna.rdr";
  // The second rating, 5, is above its total of 4, so loading has to drop the ratings. The
  // [busstops] section behind them shows that the rest of the record survives.
  ruvo_testing::write_file(file, "[rating]\n0.5\n5\n10\n15\n4\n[busstops]\n9\n");
  // The capture must exist before the first load, or the message would be missed. It also stays
  // active for the second load further down.
  ruvo_testing::LogCapture log;
  const auto odd = Driver::load(file);
  ASSERT_TRUE(odd) << ruvo_cfg::err(odd.error());
  // One bad number resets the whole set to zeros, because the counters only make sense together.
  EXPECT_EQ(odd->rating, (std::array<double, 5>{}));
  EXPECT_EQ(odd->stops, 9);
  const auto lines = log.lines();
  // A hard stop, since the next lines read element 0.
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].level, ruvo_cfg::log::Level::info);
  EXPECT_EQ(lines[0].target, "ruvo_content::driver");
  EXPECT_EQ(lines[0].text, "personnel file " + file.string() +
                               ": ratings [0.5, 5, 10, 15, 4] are not Ruvo.exe's counters; started afresh");

  ruvo_testing::write_file(file, "[rating]\n0.2\n3\n10\n20\n5\n");
  const auto fine = Driver::load(file);
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->rating, (std::array<double, 5>{0.2, 3, 10, 20, 5}));
  // Still the one message of the first load: consistent ratings are loaded without a log line.
  EXPECT_EQ(log.lines().size(), 1U);
}

TEST(Driver, SavedRecordIsTheGamesBytesAndLoadsBack) {
  ruvo_testing::TempDir dir;
  Driver d;
  // Saving and loading both use this path, so the loaded copy can be compared with the record as a
  // whole.
  d.path = dir / "Jörg.rdr";
  d.name = "Jörg \U0001F68C";  // beyond the basic plane: a surrogate pair
  d.sex = "F";
  d.ident_numbers = {1, -2};
  d.stops = 120;
  d.late = 4;
  d.early = 2;
  d.hektom = 1234.6;
  d.crashs = {1, 2, 0, 9};
  d.tickets = 3.0;
  d.cash = 12.5;
  d.rating = {0.25, 1, 2, 3, 4};
  // The zero and the negative count are there on purpose: only a count of 0 is left out of the
  // file, while -3 is written and read back.
  d.perbusinfo = {{"MAN Lion", 12}, {"Unused", 0}, {"Setra", -3}};

  // The file starts with the byte-order mark FF FE and uses CR LF line ends. Tickets are written
  // without decimals, cash and ratings with six. The blank line stands before each [perbusinfo]
  // section, so the file does not end in one.
  const std::string golden = "\xFF\xFE" + le_bytes(
      u"-----------------------\r\nDriver File\r\n-----------------------\r\n\r\n"
      u"Created with Kelvara\r\n\r\n"
      u"[ident]\r\nJörg \U0001F68C\r\nF\r\n1\r\n-2\r\n\r\n"
      u"[busstops]\r\n120\r\n4\r\n2\r\n\r\n"
      u"[hektom]\r\n1235\r\n\r\n"
      u"[crashs]\r\n1\r\n2\r\n0\r\n9\r\n\r\n"
      u"[tickets]\r\n3\r\n12.500000\r\n\r\n"
      u"[rating]\r\n0.250000\r\n1.000000\r\n2.000000\r\n3.000000\r\n4.000000\r\n"
      u"\r\n[perbusinfo]\r\nMAN Lion\r\n12\r\n"
      u"\r\n[perbusinfo]\r\nSetra\r\n-3\r\n");
  ASSERT_TRUE(d.save(d.path));
  EXPECT_EQ(ruvo_testing::read_file(d.path), golden);

  const auto back = Driver::load(d.path);
  ASSERT_TRUE(back) << ruvo_cfg::err(back.error());
  Driver expected = d;
  // The file holds whole numbers here, so 1234.6 comes back as 1235.
  expected.hektom = 1235;
  expected.perbusinfo = {{"MAN Lion", 12}, {"Setra", -3}};  // a count of 0 is not written
  EXPECT_EQ(*back, expected);

  // An empty sex is written as "M"; saving replaces the file.
  d.sex.clear();
  ASSERT_TRUE(d.save(d.path));
  EXPECT_EQ(Driver::load(d.path)->sex, "M");
}

// A text value fills exactly one line of the file. The name in the first case would otherwise be
// read back as "Anna" followed by a [hektom] section of 1e9, so saving has to fail as a whole
// rather than write an altered text.
TEST(Driver, SaveRefusesControlCharactersAndWritesNothing) {
  ruvo_testing::TempDir dir;
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(Driver&);
    bool refused;
  };
  const Case cases[] = {
      {"line break in the name", [](Driver& d) { d.name = "Anna\r\n[hektom]\r\n1e9"; }, true},
      {"tab in the sex", [](Driver& d) { d.sex = "F\t"; }, true},
      {"DEL in a bus name", [](Driver& d) { add_bus_hektom(d, "Bus\x7F", 5); }, true},
      {"a bus of count 0 is not written", [](Driver& d) { add_bus_hektom(d, "Bus\n", 0); }, false},
      {"non-ASCII is fine", [](Driver& d) { d.name = "Zoë\u00A0"; }, false},
  };
  for (const Case& c : cases) {
    Driver d;
    d.name = "Anna";
    c.change(d);
    // Every case has its own file name, so the check that no file exists cannot be disturbed by a
    // file from an earlier case.
    const auto target = dir / (std::string(c.what) + ".rdr");
    const auto saved = d.save(target);
    EXPECT_EQ(!saved, c.refused) << c.what;
    if (c.refused) {
      EXPECT_EQ(ruvo_cfg::err(saved.error()), "a line break or other control character cannot be written into a game file");
      // A refusal leaves nothing behind, not even an empty file.
      EXPECT_FALSE(std::filesystem::exists(target)) << c.what;
    }
  }
}

TEST(Driver, SaveAnswersTheWriteError) {
  ruvo_testing::TempDir dir;
  Driver d;
  d.name = "Anna";
  // The folder is the caller's to make.
  const auto missing = d.save(dir / "Drivers" / "Anna.rdr");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ruvo_cfg::ErrorKind::NotFound);
  EXPECT_NE(ruvo_cfg::err(missing.error()).find((dir / "Drivers" / "Anna.rdr").string() + ": "), std::string::npos);
  // Unlike the keyboard settings, whose save creates missing folders, a driver's save must leave
  // the folder tree alone.
  EXPECT_FALSE(std::filesystem::exists(dir / "Drivers"));
  // A folder where the file belongs.
  std::filesystem::create_directories(dir / "Taken.rdr");
  // A folder cannot be replaced by a file, so this has to come back as an error too.
  EXPECT_FALSE(d.save(dir / "Taken.rdr"));
}

TEST(Driver, BusHektomAddsUpToTheLimits) {
  struct Case {
    std::vector<BusHektom> before;
    const char* bus;
    std::int64_t add;
    std::vector<BusHektom> after;
  };
  // Names are compared exactly, including case and leading blanks, and a name of nothing but white
  // space changes nothing. Sums stop at the ends of the 64-bit range: 9e18 + 9e18 would be 1.8e19
  // and becomes kMax, about 9.22e18. The last case is the counterpart: kMax + kMin is -1, which
  // fits and must not be held at a limit.
  const Case cases[] = {
      {{}, "Bus", 5, {{"Bus", 5}}},
      {{{"Bus", 5}}, "Bus", -7, {{"Bus", -2}}},
      {{{"Bus", 5}}, " Bus", 1, {{"Bus", 5}, {" Bus", 1}}},  // leading white space counts
      {{{"Bus", 5}}, "bus", 1, {{"Bus", 5}, {"bus", 1}}},
      {{{"Bus", 5}}, " \t", 1, {{"Bus", 5}}},
      {{{"Bus", 5}}, "", 1, {{"Bus", 5}}},
      {{{"Bus", 1}, {"Bus", 2}}, "Bus", 10, {{"Bus", 11}, {"Bus", 2}}},  // the first one wins
      {{{"Bus", 9'000'000'000'000'000'000}}, "Bus", 9'000'000'000'000'000'000, {{"Bus", kMax}}},
      {{{"Bus", kMin + 1}}, "Bus", -5, {{"Bus", kMin}}},
      {{{"Bus", kMax}}, "Bus", kMin, {{"Bus", -1}}},
  };
  for (const Case& c : cases) {
    Driver d;
    d.perbusinfo = c.before;
    add_bus_hektom(d, c.bus, c.add);
    EXPECT_EQ(d.perbusinfo, c.after) << "'" << c.bus << "' + " << c.add;
  }
  // The same through the file: two sections of 9e18 for one bus.
  const Driver read = driver_of("[perbusinfo]\nBus\n9e18\n[perbusinfo]\nBus\n9e18\n[perbusinfo]\nHuge\n1e300\n");
  // 9e18 fits on its own, so for "Bus" only the sum reaches the limit. 1e300 is already too large
  // as a single value and has to be cut before it is stored.
  EXPECT_EQ(read.perbusinfo, (std::vector<BusHektom>{{"Bus", kMax}, {"Huge", kMax}}));
}

// There are half a million different names, each read twice. Searching the list from the start for
// every section would take about 250 billion comparisons. No time is checked, so a slow lookup
// shows up as a test that hardly ends.
TEST(Driver, AMillionBusSectionsStayLinear) {
  std::string text;
  constexpr int kBuses = 1'000'000;
  // One section needs at most 26 bytes: 13 for the keyword line, 4 for "Bus ", up to 6 digits and
  // 3 for the rest. The text therefore never has to grow.
  text.reserve(static_cast<std::size_t>(kBuses) * 28);
  for (int i = 0; i < kBuses; ++i) {
    text += "[perbusinfo]\nBus ";
    // The second half of the loop repeats the names of the first, so each name meets its earlier
    // entry 500000 sections later and ends at 2 + 2 = 4.
    text += std::to_string(i % (kBuses / 2));
    text += "\n2\n";
  }
  const Driver d = driver_of(text);
  ASSERT_EQ(d.perbusinfo.size(), static_cast<std::size_t>(kBuses / 2));
  // First and last entry together show that buses stay in the order in which they first appeared.
  EXPECT_EQ(d.perbusinfo.front(), (BusHektom{"Bus 0", 4}));
  EXPECT_EQ(d.perbusinfo.back(), (BusHektom{"Bus 499999", 4}));
}
