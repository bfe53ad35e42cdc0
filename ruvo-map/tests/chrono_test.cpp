/*
 * Checks the dated scenarios of a map: date codes, the keyword files, which scenario folders are
 * active on a day, and how their AI lists combine with the map's own. The first tests parse text
 * held in memory. The ChronoMap tests build a map in a temporary directory under two content roots
 * and hand its folders to the readers. Each change to the files must be followed by
 * content_changed() before the next read, since listings are cached; the helpers file() and huge()
 * do this, while bare removals need a later call.
 */
#include "ruvo_map/chrono.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>

#include "map_fixture.hpp"
#include "ruvo_map/calendar.hpp"
#include "ruvo_map/global.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/log_capture.hpp"

namespace {

namespace fs = std::filesystem;
using map_test::cfg;
using map_test::crlf;
using namespace ruvo_map::ailists;

// The text is split at the dashes and exactly three numbers must remain, so a leading dash is a
// separator and not a sign. The code is year * 10000 + month * 100 + day: 1989, 5 and 30 give
// 19890000 + 500 + 30. Months run from 1 to 12 and days to 31. Year 214748 still fits, as
// 2147481231 is below 2147483647, but 214749 would give 2147490101.
TEST(DateCode, Table) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> code;
  };
  const Case cases[] = {
      {"1989-05-30", 19890530},
      {" 1989 - 05 - 30 ", 19890530},
      {"1989--05-30", 19890530},
      {"-1989-05-30", 19890530},
      {"+1989-+5-30", 19890530},
      {"1989-x-05-30", 19890530},  // pieces that are no number are dropped
      {"1989-02-30", 19890230},    // no month lengths
      {"0-1-1", 101},
      {"214748-12-31", 2147481231},
      {"214749-01-01", std::nullopt},  // beyond 32 bits, not a wrapped negative code
      {"2147483647-01-01", std::nullopt},
      {"1989-13-01", std::nullopt},
      {"1989-00-01", std::nullopt},
      {"1989-05-32", std::nullopt},
      {"1989-05", std::nullopt},
      {"1989/05/30", std::nullopt},
      {"1989-05-30-1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(date_code(c.text), c.code) << c.text;
}

// Keywords count only in lower case, so "[STARTDATE]" sets nothing. A date here must be a plain
// number; one with dashes reads as 0. The count of "[deactivate_lines]" covers raw lines: a blank
// one uses up a place without being kept, and a keyword inside the count is taken as an entry. A
// later list replaces the earlier one, and a negative count leaves it empty. A keyword standing
// where a date is expected is still read as a keyword, which is how the last start date becomes 5.
TEST(ChronoCfg, Keywords) {
  struct Case {
    std::string text;
    std::int32_t start, end;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {crlf({"[startdate]", "19890530", "[enddate]", "1990-01-01"}), 19890530, 0, {}},
      {crlf({"[STARTDATE]", "19890530", "[Deactivate_Lines]", "1", "7"}), 0, 0, {}},
      {crlf({"[deactivate_lines]", "3", " 12 ", "13"}), 0, 0, {"12", "13"}},
      {crlf({"[deactivate_lines]", "3", "12", "", "14"}), 0, 0, {"12", "14"}},
      {crlf({"[deactivate_lines]", "2", "12", "[enddate]", "19900101"}), 0, 0, {"12", "[enddate]"}},
      {crlf({"[deactivate_lines]", "1", "a", "[deactivate_lines]", "-4", "[moneysystem]", "[startdate]", "[startdate]",
             "5"}),
       5, 0, {}},
      {crlf({"[deactivate_lines]", "1000000000", "a"}), 0, 0, {"a"}},
  };
  for (const Case& c : cases) {
    const ChronoCfg chrono = parse_chrono_cfg(cfg(c.text));
    EXPECT_EQ(chrono.startdate, c.start) << c.text;
    EXPECT_EQ(chrono.enddate, c.end) << c.text;
    EXPECT_EQ(chrono.deactivate_lines, c.lines) << c.text;
  }
}

// Names lose their trailing blanks, "[Group]" in another letter case starts nothing, and "4,7"
// gives 4.
TEST(ChronoCfg, UnscheduledVehicleGroups) {
  EXPECT_EQ(parse_unsched_vehgroups(cfg(crlf({"[group]", "Taxis ", "3", "[Group]", "x", "[group]", "Vans", "4,7"}))),
            (std::vector<std::pair<std::string, std::int32_t>>{{"Taxis", 3}, {"Vans", 4}}));
}

// The tests pass an empty string for a date that the scenario does not give.
std::string chrono(std::string_view start, std::string_view end = {}) {
  return ruvo_testing::content::chrono_text({std::string(start), std::string(end), {}});
}

// Only the name and the hof vary, because the tests tell by these two which file a group came
// from.
std::string group(std::string_view name, std::string_view hof) {
  return ruvo_testing::content::ai_group_text({std::string(name), std::string(hof), false, {"v.bus"}, {}});
}

class ChronoMap : public map_test::RootsTest {
 protected:
  // The base class clears the content roots, so it has to run before the two are added. "content"
  // is added ahead of "game" and therefore wins where both hold the same file.
  void SetUp() override {
    RootsTest::SetUp();
    content = tmp / "content";
    game = tmp / "game";
    town = game / "maps" / "Town";
    fs::create_directories(content);
    fs::create_directories(town / "Chrono");
    ruvo_cfg::add_content_root(content);
    ruvo_cfg::add_content_root(game);
  }
  void file(const fs::path& path, const std::string& text) {
    ruvo_testing::write_file(path, text);
    ruvo_cfg::content_changed();
  }
  // Growing an empty file gives 3 GiB without writing the data, enough for the readers to refuse
  // it as too large. The ULL suffix is needed because 3 << 30 does not fit a 32-bit int.
  static void huge(const fs::path& path) {
    ruvo_testing::write_file(path, "");
    fs::resize_file(path, 3ULL << 30);
    ruvo_cfg::content_changed();
  }
  // Paths are made relative to the temporary directory, with forward slashes, so that expectations
  // do not depend on where it lies. The order is kept, as the tests check it.
  std::vector<std::string> names(const std::vector<fs::path>& paths) const {
    std::vector<std::string> out;
    for (const fs::path& p : paths) out.push_back(fs::relative(p, tmp.path()).generic_string());
    return out;
  }
  fs::path content, game, town;
};

TEST_F(ChronoMap, ScenariosActiveOnADateInTheirOrder) {
  file(town / "Chrono/b/Chrono.cfg", chrono("20000101", "20001231"));
  file(town / "Chrono/A/CHRONO.CFG", chrono("20000601"));
  file(town / "Chrono/A/Inner/Chrono.cfg", chrono("", "20000601"));
  file(town / "Chrono/Chrono.cfg", chrono("19000101"));
  file(town / "Chrono/Never/Chrono.cfg", chrono(""));
  file(town / "Chrono/Dashes/Chrono.cfg", crlf({"[startdate]", "2000-01-01"}));
  file(town / "Chrono/NoFile/chrono.txt", chrono("19000101"));

  std::vector<fs::path> all;
  chrono_cfgs(town / "Chrono", all);
  // Subfolders by their upper-cased names, each before its own file; the
  // Chrono folder's own file last.
  EXPECT_EQ(names(all), (std::vector<std::string>{"game/maps/Town/Chrono/A/Inner/Chrono.cfg",
                                                  "game/maps/Town/Chrono/A/CHRONO.CFG",
                                                  "game/maps/Town/Chrono/b/Chrono.cfg",
                                                  "game/maps/Town/Chrono/Dashes/Chrono.cfg",
                                                  "game/maps/Town/Chrono/Never/Chrono.cfg",
                                                  "game/maps/Town/Chrono/Chrono.cfg"}));
  // A starts only on the next day. Never has no date at all and Dashes has one that reads as 0, so
  // neither is active on any of the days tried here.
  EXPECT_EQ(names(active_chrono_dirs(town, 20000531)),
            (std::vector<std::string>{"game/maps/Town/Chrono/A/Inner", "game/maps/Town/Chrono/b",
                                      "game/maps/Town/Chrono"}));
  // Both limits are inclusive: on this day A begins and A/Inner, which ends on it, still counts.
  EXPECT_EQ(names(active_chrono_dirs(town, 20000601)),
            (std::vector<std::string>{"game/maps/Town/Chrono/A/Inner", "game/maps/Town/Chrono/A",
                                      "game/maps/Town/Chrono/b", "game/maps/Town/Chrono"}));
  // A scenario with an end but no start is active on every day up to that end.
  EXPECT_EQ(names(active_chrono_dirs(town, 18991231)), std::vector<std::string>{"game/maps/Town/Chrono/A/Inner"});
}

// Below the roots, paths are the same scenario whatever their letter case. The copy in "content"
// also decides the dates: its start in 2000 holds, although the copy in "game" would have been
// active since 1900.
TEST_F(ChronoMap, AScenarioInTwoRootsIsListedOnceFromTheFirst) {
  file(game / "maps/Town/Chrono/Winter/Chrono.cfg", chrono("19000101"));
  file(content / "MAPS/town/chrono/WINTER/chrono.cfg", chrono("20000101"));
  std::vector<fs::path> all;
  chrono_cfgs(town / "Chrono", all);
  EXPECT_EQ(names(all), std::vector<std::string>{"content/MAPS/town/chrono/WINTER/chrono.cfg"});
  EXPECT_TRUE(active_chrono_dirs(town, 19991231).empty());
}

TEST_F(ChronoMap, LinksBackUpAndDeepTreesEnd) {
  file(town / "Chrono/A/Chrono.cfg", chrono("1"));
  // The link leads from A back to the Chrono folder, an endless loop for a walk that does not
  // notice it.
  fs::create_directory_symlink("..", town / "Chrono/A/up");
  fs::path deep = town / "Chrono/Deep";
  // Deep is level 1 and has no file of its own, so the n-th "d" is level n + 1 and the 31st is the
  // last one listed.
  for (int i = 0; i < 40; ++i) {
    deep /= "d";
    file(deep / "Chrono.cfg", chrono("1"));
  }
  std::vector<fs::path> all;
  chrono_cfgs(town / "Chrono", all);
  ASSERT_EQ(all.size(), 1U + 31U);  // A's once, and the 31 levels of "d" within 32 below Chrono
  EXPECT_EQ(names({all.front()}), std::vector<std::string>{"game/maps/Town/Chrono/A/Chrono.cfg"});
}

// Each line is paired with the folder that switches it off, in the order the folders are given.
// The missing folder None simply adds nothing.
TEST_F(ChronoMap, SwitchedOffLinesNameTheirScenario) {
  file(town / "Chrono/A/Chrono.cfg", crlf({"[deactivate_lines]", "2", " 7 ", "N1"}));
  file(town / "Chrono/B/chrono.CFG", crlf({"[deactivate_lines]", "1", "9"}));
  const auto lines = chrono_deactivated_lines({town / "Chrono/A", town / "Chrono/None", town / "Chrono/B"});
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], std::make_pair(std::string("7"), town / "Chrono/A"));
  EXPECT_EQ(lines[1].first, "N1");
  EXPECT_EQ(lines[2], std::make_pair(std::string("9"), town / "Chrono/B"));
}

TEST_F(ChronoMap, TheLastFullListDecidesAndLaterUpdatesRefineIt) {
  const fs::path a = town / "Chrono/A", b = town / "Chrono/B";
  file(town / "ailists.cfg", group("Own", "own.hof"));
  file(a / "ailists.cfg", group("A", "a.hof") + group("Shared", "a.hof"));
  file(b / "ailists.cfg", group("B", "b.hof"));
  // Both scenarios have a full list; the later one replaces the lists of A and of the map
  // entirely.
  EXPECT_EQ(ailists_with_chrono_base(town, {a, b}).groups.at(0).name, "B");
  EXPECT_EQ(ailists_with_chrono_base(town, {}).groups.at(0).name, "Own");

  fs::remove(b / "ailists.cfg");
  // B now has only an update, so A's full list is the base again. "shared " matches A's "Shared"
  // despite the letter case and the trailing blank and replaces it in place at index 1, while New
  // is appended.
  file(b / "ailists_#upd.cfg", group("shared ", "b.hof") + group("New", "n.hof"));
  const AiLists refined = ailists_with_chrono_base(town, {a, b});
  ASSERT_EQ(refined.groups.size(), 3U);
  EXPECT_EQ(refined.groups[1].hof, "b.hof");
  EXPECT_EQ(refined.groups[2].name, "New");

  // Without any full list, the map folder's own update is the base.
  fs::remove(town / "ailists.cfg");
  fs::remove(a / "ailists.cfg");
  file(town / "ailists_#upd.cfg", group("Upd", "u.hof"));
  const AiLists from_update = ailists_with_chrono_base(town, {a, b});
  ASSERT_EQ(from_update.groups.size(), 3U);
  EXPECT_EQ(from_update.groups[0].name, "Upd");
}

TEST_F(ChronoMap, UnreadableListsAreReportedAndSkipped) {
  const fs::path a = town / "Chrono/A", b = town / "Chrono/B", c = town / "Chrono/C";
  file(town / "ailists.cfg", group("Own", "own.hof"));
  file(a / "ailists_#upd.cfg", group("FromA", "a.hof"));
  huge(b / "ailists_#upd.cfg");
  file(c / "ailists_#upd.cfg", group("FromA", "c.hof"));
  {
    ruvo_testing::LogCapture log;
    // B's update is passed over without stopping the merge: the map's Own stays first, and FromA
    // comes from A and is then replaced by C's.
    const AiLists l = ailists_with_chrono_base(town, {a, b, c});
    ASSERT_EQ(l.groups.size(), 2U);
    EXPECT_EQ(l.groups[1].hof, "c.hof");  // A's, then C's, in folder order
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_EQ(log.lines()[0].target, "ruvo_map::ailists");
    const std::string text = log.texts()[0];
    EXPECT_TRUE(text.starts_with("AI lists: the update " + (b / "ailists_#upd.cfg").string() + " cannot be read ("))
        << text;
    EXPECT_EQ(text, "AI lists: the update " + (b / "ailists_#upd.cfg").string() +
                        " cannot be read (too large (3221225472 bytes))");
  }
  {
    // A full list that cannot be read gives way to the map's own.
    huge(c / "ailists.cfg");
    ruvo_testing::LogCapture log;
    const AiLists l = ailists_with_chrono_base(town, {a, b, c});
    EXPECT_EQ(l.groups.at(0).name, "Own");
    // Only C's full list is reported, although B's update is still too large to read.
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_TRUE(log.texts()[0].ends_with("), the map's own list is used")) << log.texts()[0];
  }
  {
    huge(town / "ailists.cfg");
    fs::remove(c / "ailists.cfg");
    fs::remove(c / "ailists_#upd.cfg");
    fs::remove(a / "ailists_#upd.cfg");
    fs::remove(b / "ailists_#upd.cfg");
    // The removals above bypass the helpers, so the cached listings have to be dropped here. The
    // map's own oversized list is then the only one left, and the result is empty with one report.
    ruvo_cfg::content_changed();
    ruvo_testing::LogCapture log;
    EXPECT_EQ(ailists_with_chrono_base(town, {a, b, c}), AiLists{});
    EXPECT_EQ(log.lines().size(), 1U);
  }
}

TEST_F(ChronoMap, AFifoNamedLikeAListIsNeverOpened) {
  // Opening a FIFO for reading blocks until a writer appears, so a reader that tried would hang
  // the test. Only regular files may be opened; others are passed over without a report.
  ASSERT_EQ(::mkfifo((town / "ailists.cfg").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((town / "ailists_#user.cfg").c_str(), 0600), 0);
  ruvo_cfg::content_changed();
  ruvo_testing::LogCapture log;
  EXPECT_EQ(ailists_with_chrono(town, {}), AiLists{});
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ChronoMap, DepotHofOfADate) {
  file(town / "ailists.cfg", crlf({"[aigroup_2]", "Plain", "p.hof", "[end]", "[aigroup_depot]", "First", "",
                                   "[aigroup_depot]", "Second", "second.hof"}));
  // The first depot group decides, even with an empty hof: neither the plain group before it nor
  // Second after it is used.
  EXPECT_EQ(depot_hof_on(town, 20000101), "");
  file(town / "Chrono/S/Chrono.cfg", chrono("20000101"));
  file(town / "Chrono/S/ailists.cfg", group("Plain", "s.hof"));
  // The scenario's full list has replaced the map's, and with no depot group in it the hof of its
  // plain group is taken.
  EXPECT_EQ(depot_hof_on(town, 20000101), "s.hof");
  EXPECT_EQ(depot_hof_on(town, 19991231), "");
  file(content / "maps/Town/ailists_#user.cfg", crlf({"[aigroup_depot]", "Mine", "mine.hof"}));
  // The user's file is added on top of the scenario's list, and its depot group goes before the
  // plain one.
  EXPECT_EQ(depot_hof_on(town, 20000101), "mine.hof");
  fs::remove(town / "Chrono/S/ailists.cfg");
  fs::remove(town / "ailists.cfg");
  fs::remove(content / "maps/Town/ailists_#user.cfg");
  ruvo_cfg::content_changed();
  // No group at all is told apart from a group with an empty hof, which gave "" above.
  EXPECT_EQ(depot_hof_on(town, 20000101), std::nullopt);
}

// Everything above, on one map: the installation is exactly as before.
TEST_F(ChronoMap, ReadersWriteNothing) {
  file(town / "global.cfg", crlf({"[name]", "Town", "[map]", "0", "0", "tile_0_0.map"}));
  file(town / "tile_0_0.map", map_test::object_block({"Sceneryobjects\\stop.sco", 1, 2, 3, 4, "A"}));
  file(game / "Sceneryobjects/stop.sco", crlf({"[entrypoint]"}));
  file(town / "Holidays.txt", crlf({"[holiday]", "20000101", "New Year"}));
  file(town / "ailists.cfg", group("Own", "own.hof"));
  file(town / "Chrono/S/Chrono.cfg", chrono("20000101") + crlf({"[deactivate_lines]", "1", "7"}));
  file(town / "Chrono/S/ailists_#upd.cfg", group("S", "s.hof"));
  file(content / "maps/Town/ailists_#user.cfg", group("Mine", "m.hof"));
  // The snapshot must come after the last file is written and before the first reader runs,
  // otherwise the setup itself would show up as a difference.
  const std::string before = ruvo_testing::tree_snapshot(tmp.path());

  auto g = ruvo_map::global::GlobalCfg::load(town / "global.cfg");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->add_object_entry_points(), 1U);
  EXPECT_TRUE(ruvo_map::calendar::Calendar::load(town / "Holidays.txt"));
  const auto active = active_chrono_dirs(town, 20000101);
  EXPECT_EQ(chrono_deactivated_lines(active).size(), 1U);
  // One group each from the map's list, the scenario's update and the user's file.
  EXPECT_EQ(ailists_with_chrono(town, active).groups.size(), 3U);
  EXPECT_EQ(depot_hof_on(town, 20000101), "own.hof");

  EXPECT_EQ(ruvo_testing::tree_snapshot(tmp.path()), before);
}

}  // namespace
