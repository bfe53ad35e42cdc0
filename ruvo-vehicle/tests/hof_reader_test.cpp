/*
 * Feeds HOF texts to the reader and checks the structure it builds, mostly in memory and at the
 * end through real files. The reader works line by line: a keyword takes the lines after it as its
 * values, whatever they hold, so many cases place one keyword where another expects data. String
 * counts are the exception to this order, since they apply to the whole file wherever they stand.
 * Later tests bound the memory a huge count can claim, run very long lists, and compare
 * `Hof::load` with the cheaper `Hof::read_name`.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "hof_fixture.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_vehicle/hof.hpp"

namespace {

using hof_test::parsed;
using ruvo_vehicle::hof::Hof;
using ruvo_vehicle::hof::kMaxMissingTexts;
using ruvo_vehicle::hof::Terminus;
using Texts = std::vector<std::string>;

std::vector<Texts> terminus_texts(const Hof& hof) {
  std::vector<Texts> out;
  for (const Terminus& t : hof.termini) out.push_back(t.strings);
  return out;
}

TEST(HofReader, StringCountLinesGiveEveryTerminusItsTexts) {
  // With a count of 0 the lines a, b, c belong to no terminus and are passed over as unknown
  // lines, so every case below still yields two termini.
  const std::string termini = "[addterminus]\n7\nZoo  \na\nb\nc\n[addterminus_allexit]\n8\nDepot\nd\ne\nf\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<Texts> texts;
  };
  // The count of 1 in the third case would leave only a and d if the reader used the count in
  // force when it met each terminus; all three texts show that the final count is applied to both.
  const Case cases[] = {
      {"count first", "stringcount_terminus\n3\n" + termini, {{"a", "b", "c"}, {"d", "e", "f"}}},
      {"count after the termini", termini + "StringCount_Terminus \t\n3\n", {{"a", "b", "c"}, {"d", "e", "f"}}},
      {"the last count wins", "stringcount_terminus\n1\n" + termini + "stringcount_terminus\n3\n",
       {{"a", "b", "c"}, {"d", "e", "f"}}},
      {"bracketed word sets nothing", "[stringcount_terminus]\n3\n" + termini, {{}, {}}},
      {"leading blank sets nothing", " stringcount_terminus\n3\n" + termini, {{}, {}}},
      {"zero and negative read as 0", "stringcount_terminus\n-2\n" + termini, {{}, {}}},
  };
  for (const Case& c : cases) {
    const Hof hof = parsed(c.text);
    ASSERT_EQ(hof.termini.size(), 2U) << c.what;
    EXPECT_EQ(terminus_texts(hof), c.texts) << c.what;
    EXPECT_EQ(hof.termini[0].code, 7) << c.what;
    EXPECT_EQ(hof.termini[0].name, "Zoo") << c.what;
    EXPECT_EQ(hof.termini[0].alias, "Zoo") << c.what;
    EXPECT_FALSE(hof.termini[0].all_exit) << c.what;
    EXPECT_TRUE(hof.termini[1].all_exit) << c.what;
    EXPECT_EQ(hof.termini[1].alias, std::nullopt) << c.what;
  }

  // Display texts are whatever lines follow, keyword lines included; a bus
  // stop takes its own count.
  const Hof stops = parsed("stringcount_busstop\n2\n[addbusstop]\nHbf \n[name]\nx  \n[addbusstop]\nZoo\n");
  ASSERT_EQ(stops.bus_stops.size(), 2U);
  EXPECT_EQ(stops.bus_stops[0].name, "Hbf");
  EXPECT_EQ(stops.bus_stops[0].strings, (Texts{"[name]", "x"}));
  EXPECT_EQ(stops.bus_stops[1].strings, (Texts{"", ""}));  // past the end: empty texts
  // The `[name]` line was used up as Hbf's first text, so it never acted as a keyword.
  EXPECT_EQ(stops.name, "");
}

TEST(HofReader, ListLines) {
  // Fields are split at tabs: a marker, the code, the name, then the display texts. Five lines
  // stand before the terminator but the blank one makes no entry, which leaves four termini.
  // Blanks and a quote after `[end]` are tolerated; a blank before it is not, so the bus-stop list
  // below runs on through `[name]`.
  const Hof hof = parsed(
      "stringcount_terminus\n3\nstringcount_busstop\n1\n"
      "[addterminus_list]\n"
      "{allex}\t7\t Zoo \tA\tB\n"
      "   \n"
      "Zoo\n"
      "x\t12\tHbf\t first \tsecond\tthird\tfourth\n"
      "-\t-5\n"
      "[end] \"\t\n"
      "[addbusstop_list]\n"
      "Zoo\tx\t\n"
      "  Hbf  \n"
      " [end]\n"
      "[name]\n"
      "Still in the list\n");
  ASSERT_EQ(hof.termini.size(), 4U);
  const Terminus& allex = hof.termini[0];
  EXPECT_TRUE(allex.all_exit);
  EXPECT_EQ(allex.code, 7);
  EXPECT_EQ(allex.name, "Zoo");
  EXPECT_EQ(allex.alias, std::nullopt);
  // Two texts are written and the count is 3, so one empty text is added. Code may then index up
  // to the count in every terminus.
  EXPECT_EQ(allex.strings, (Texts{"A", "B", ""}));
  const Terminus& single = hof.termini[1];  // one field: no code, no name
  EXPECT_FALSE(single.all_exit);
  EXPECT_EQ(single.code, 0);
  EXPECT_EQ(single.name, "");
  // Empty, not absent: the entry is no all-exit terminus, so it has an alias, copied from its
  // empty name.
  EXPECT_EQ(single.alias, "");
  EXPECT_EQ(single.strings, (Texts{"", "", ""}));
  EXPECT_EQ(hof.termini[2].strings, (Texts{" first ", "second", "third"}));  // cut to the count, as written
  EXPECT_EQ(hof.termini[3].code, -5);
  EXPECT_EQ(hof.termini[3].name, "");

  // The bus-stop list keeps its texts as written, a final empty field
  // included, and knows no count; without a terminator it runs to the end.
  ASSERT_EQ(hof.bus_stops.size(), 5U);
  EXPECT_EQ(hof.bus_stops[0].name, "Zoo");
  EXPECT_EQ(hof.bus_stops[0].strings, (Texts{"x", ""}));
  EXPECT_EQ(hof.bus_stops[1].name, "Hbf");
  EXPECT_TRUE(hof.bus_stops[1].strings.empty());
  EXPECT_EQ(hof.bus_stops[2].name, "[end]");
  EXPECT_EQ(hof.bus_stops[3].name, "[name]");
  EXPECT_EQ(hof.bus_stops[4].name, "Still in the list");
  EXPECT_EQ(hof.name, "");
}

TEST(HofReader, KeywordsAndInformationSystem) {
  const Hof hof = parsed(
      "[infosystem_busstop_list]\n2\n[name]\nEaten\n"  // no trip yet: read and dropped
      "[Name]\nNot a keyword\n"
      "[name]\nFirst\n[servicetrip]\nBetriebsfahrt  \n[unknown]\n[name]\nLast \n"
      "[global_strings]\n5\nLinie \nZiel\n");  // the count cut to the lines there are
  // The last `[name]` wins. `[unknown]` takes no lines, otherwise it would swallow the keyword
  // after it.
  EXPECT_EQ(hof.name, "Last");
  EXPECT_EQ(hof.service_trip, "Betriebsfahrt");
  EXPECT_EQ(hof.global_strings, (Texts{"Linie", "Ziel"}));
  EXPECT_TRUE(hof.info_trips.empty());
  EXPECT_TRUE(hof.trip_stops.empty());
  // Needed by itself, because in the text above a later `[name]` would overwrite whatever `[Name]`
  // had set.
  EXPECT_EQ(parsed("[Name]\nCapital\n").name, "");

  const Hof trips = parsed(
      "[infosystem_busstop_list]\n1\nDropped\n"
      "[infosystem_trip]\n12301\n123 -> Zoo\n7\n123\n"
      "[infosystem_busstop_list]\n9\nZoo  \nHbf\n");
  ASSERT_EQ(trips.info_trips.size(), 1U);
  EXPECT_EQ(trips.info_trips[0].code, "12301");
  EXPECT_EQ(trips.info_trips[0].route, "123 -> Zoo");
  EXPECT_EQ(trips.info_trips[0].terminus_code, "7");
  EXPECT_EQ(trips.info_trips[0].line, "123");
  // Stops from a list go to `trip_stops`, at the trip's own position, and the trip's `stops` stays
  // empty. Anything that needs a trip's stops has to read both lists side by side.
  EXPECT_TRUE(trips.info_trips[0].stops.empty());
  ASSERT_EQ(trips.trip_stops.size(), 1U);
  EXPECT_EQ(trips.trip_stops[0], (Texts{"Zoo", "Hbf"}));

  // The first trip takes four lines: "1", "[infosystem_trip]", "2" and "3". The lines "4" and "5"
  // then match no keyword, and `[infosystem_busstop]` takes three lines, the last one past the end
  // and so empty.
  const Hof more = parsed("[infosystem_trip]\n1\n[infosystem_trip]\n2\n3\n4\n5\n[infosystem_busstop]\nA \nB\n");
  ASSERT_EQ(more.info_trips.size(), 1U);  // a trip's lines are taken whatever they hold
  EXPECT_EQ(more.info_trips[0].route, "[infosystem_trip]");
  EXPECT_EQ(more.info_trips[0].line, "3");
  // A trip without a stop list still gets an entry, which keeps both lists the same length.
  EXPECT_EQ(more.trip_stops.size(), 1U);
  EXPECT_EQ(more.info_bus_stops, (std::vector<Texts>{{"A", "B", ""}}));
}

TEST(HofReader, EveryKeywordIsOneInTheHofMode) {
  // The reader matches these exactly; each must also pass the game's spelling rules.
  for (const char* k : {"name", "servicetrip", "global_strings", "addterminus", "addterminus_allexit",
                        "addterminus_list", "addbusstop", "addbusstop_list", "infosystem_trip",
                        "infosystem_busstop_list", "infosystem_busstop"}) {
    // The tail of blank, tab and quote has to be ignored by the keyword rules as well, since it
    // may follow a bracketed word in a file.
    const std::string line = std::string("[") + k + "] \t\"";
    EXPECT_EQ(ruvo_cfg::keyword_with(line, ruvo_cfg::KeywordMode::HofLines), k);
  }
}

TEST(HofReader, CountsBeyondTheFileMakeBoundedEmptyTexts) {
  // A few dozen bytes asking for a billion texts per terminus.
  const Hof bomb = parsed("stringcount_terminus\n999999999\n[addterminus]\n1\nx\n[addterminus]\n2\ny\n");
  std::size_t texts = 0;
  for (const Terminus& t : bomb.termini) texts += t.strings.size();
  EXPECT_EQ(bomb.termini.size(), 1U);  // the first one's texts run past the end
  EXPECT_EQ(bomb.termini[0].strings[0], "[addterminus]");
  // The three lines left in the file, "[addterminus]", "2" and "y", are real texts; past them the
  // reader adds empty ones until the allowance is spent.
  EXPECT_EQ(texts, 3 + kMaxMissingTexts);
  EXPECT_LT(texts * sizeof(std::string), std::size_t{64} << 20);

  // The allowance is per file: list padding and bus stops share it.
  const Hof list = parsed(
      "stringcount_terminus\n999999999\nstringcount_busstop\n999999999\n[addterminus_list]\na\t1\tA\nb\t2\tB\n[end]\n"
      "[addbusstop]\nS\n");
  std::size_t all = 0;
  for (const Terminus& t : list.termini) all += t.strings.size();
  for (const auto& s : list.bus_stops) all += s.strings.size();
  EXPECT_EQ(list.termini.size(), 2U);
  // The written texts A and B are part of this total, so two termini and a bus stop together hold
  // no more than the allowance for one file.
  EXPECT_EQ(all, kMaxMissingTexts);

  // A count the file can satisfy behaves as written.
  const Hof exact = parsed("stringcount_terminus\n3\n[addterminus]\n1\nx\na\nb\n");
  // Here one text of three is missing and is filled in, far below the allowance.
  EXPECT_EQ(terminus_texts(exact), (std::vector<Texts>{{"a", "b", ""}}));
}

// No clock is read. With a million entries, a reader that went over earlier lines again for each
// entry would need around half a million million steps, and the test would not finish in useful
// time.
TEST(HofReader, LongListsReadInLinearTime) {
  std::string text = "[addterminus_list]\n";
  constexpr int kTermini = 1'000'000;
  for (int i = 0; i < kTermini; ++i) text += "\t" + std::to_string(i) + "\tStop\tA\n";
  const Hof hof = parsed(text);  // no terminator: the list runs to the end
  ASSERT_EQ(hof.termini.size(), static_cast<std::size_t>(kTermini));
  EXPECT_EQ(hof.termini.back().code, kTermini - 1);

  std::string blocks;
  // The same number of termini as separate blocks, so the keyword path is covered as well as the
  // list path. No count is given, so each block is exactly three lines.
  for (int i = 0; i < kTermini; ++i) blocks += "[addterminus]\n" + std::to_string(i) + "\nStop\n";
  EXPECT_EQ(parsed(blocks).termini.size(), static_cast<std::size_t>(kTermini));
}

TEST(HofReader, LoadAndReadName) {
  // This test does not use the `HofContent` fixture, so it clears the content roots itself.
  ruvo_cfg::reset_content_roots();
  ruvo_testing::TempDir tmp;
  const auto path = tmp / "Two.hof";
  // `load` reads on and keeps the last name, while `read_name` stops at the first, so the two may
  // differ for one file. Both skip `[Name]`.
  ruvo_testing::write_file(path, "[Name]\nNo\n[name]\nFirst  \n[name]\nSecond\n");
  const auto hof = Hof::load(path);
  ASSERT_TRUE(hof) << ruvo_cfg::err(hof.error());
  EXPECT_EQ(hof->name, "Second");
  EXPECT_EQ(hof->path, path);
  const auto name = Hof::read_name(path);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, "First");

  // Each file is written before its name is first asked for, because `read_name` keeps an answer
  // until a content change is announced. A readable file without a name gives an empty string;
  // null is kept for files that cannot be read.
  ruvo_testing::write_file(tmp / "none.hof", "[addterminus]\n1\nZoo\n");
  ruvo_testing::write_file(tmp / "last.hof", "x\n[name]");
  EXPECT_EQ(*Hof::read_name(tmp / "none.hof"), "");
  EXPECT_EQ(*Hof::read_name(tmp / "last.hof"), "");

  // Missing, a folder and a named pipe: errors that name the file; the pipe is never opened.
  std::filesystem::create_directory(tmp / "folder.hof");
  // Opening a pipe for reading waits until someone writes to it, so a reader that tried would hang
  // here instead of failing.
  ASSERT_EQ(::mkfifo((tmp / "pipe.hof").c_str(), 0600), 0);
  for (const char* bad : {"missing.hof", "folder.hof", "pipe.hof"}) {
    const auto failed = Hof::load(tmp / bad);
    ASSERT_FALSE(failed) << bad;
    EXPECT_NE(ruvo_cfg::err(failed.error()).find(bad), std::string::npos) << ruvo_cfg::err(failed.error());
    EXPECT_EQ(Hof::read_name(tmp / bad), nullptr) << bad;
  }
}

}  // namespace
