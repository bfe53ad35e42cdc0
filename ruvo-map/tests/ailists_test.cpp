/*
 * Checks how AI lists are read, written, merged and looked up as user edits. Most tests parse
 * small texts with CRLF line ends and compare the resulting groups; the writer tests also read
 * their own output back. The user edit tests work on files below two content roots in a temporary
 * folder.
 */
#include "ruvo_map/ailists.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "map_fixture.hpp"
#include "ruvo_testing/log_capture.hpp"

namespace {

using map_test::cfg;
using map_test::crlf;
using namespace ruvo_map::ailists;

AiLists parse(const std::string& text) { return AiLists::parse(cfg(text)); }

// The default weight of 1 is what a vehicle line without a weight reads as.
AiVehicleEntry vehicle(std::string file, float weight = 1) { return AiVehicleEntry{std::move(file), weight, {}, {}}; }

TEST(AiLists, KeywordLinesInAnyCaseButWithNothingAround) {
  const AiLists l = parse(crlf({"[AIGROUP_2]", "A", "", "v.bus", "[end]", " [aigroup_2]", "B", "[End]",
                                "[aigroup_2] ", "C", "[end]"}));
  // A space before or after the brackets keeps a line from being a keyword, so the blocks of B and
  // C are not read, while "[AIGROUP_2]" opens its block.
  ASSERT_EQ(l.groups.size(), 1U);
  EXPECT_EQ(l.groups[0].name, "A");
  EXPECT_EQ(l.groups[0].vehicles, std::vector<AiVehicleEntry>{vehicle("v.bus")});
}

TEST(AiLists, PlainGroupLines) {
  struct Case {
    std::vector<std::string_view> lines;  // after the keyword line
    // Empty when the line after the name is blank or a vehicle.
    std::optional<std::string> hof;
    std::vector<AiVehicleEntry> vehicles;
  };
  // The third case covers the weights: a tab divides file and weight, so "b.bus 3" is all file
  // name. "2,5" reads as 2.5, while "slow" and 1e39, which is too large for a float, read as 0.
  const Case cases[] = {
      {{"G", "Vehicles\\Bus\\a.BUS\t2", "b.bus", "[end]"}, std::nullopt, {vehicle("Vehicles\\Bus\\a.BUS", 2), vehicle("b.bus")}},
      {{"G", " Hofs\\town.hof ", "b.rvh", "[end]"}, "Hofs\\town.hof", {vehicle("b.rvh")}},
      {{"G", "", "", "  ", "a.bus\t2,5", "b.bus 3", " c.bus \tslow", "d.bus\t1e39", "[end]"},
       std::nullopt,
       {vehicle("a.bus", 2.5), vehicle("b.bus 3"), vehicle("c.bus", 0), vehicle("d.bus", 0)}},
      // Without "[end]" the block runs to the end of the file, keyword lines included.
      {{"G", "h.hof", "a.bus", "[aigroup_2]", "H"}, "h.hof", {vehicle("a.bus"), vehicle("[aigroup_2]"), vehicle("H")}},
  };
  for (const Case& c : cases) {
    std::string text = crlf({"[aigroup_2]"});
    for (std::string_view line : c.lines) text += crlf({line});
    const AiLists l = parse(text);
    ASSERT_EQ(l.groups.size(), 1U) << text;
    EXPECT_FALSE(l.groups[0].depot);
    EXPECT_EQ(l.groups[0].hof, c.hof) << text;
    EXPECT_EQ(l.groups[0].vehicles, c.vehicles) << text;
  }
}

TEST(AiLists, DepotGroupsAndTheirTypes) {
  // A type block belongs to the depot that is open. The first one comes before any depot, and the
  // last one after "[aigroup_2]" has closed it.
  const AiLists l = parse(crlf({"[aigroup_depot_typgroup_2]", "early.bus", "1", "[end]",  // no depot open yet
                                "[aigroup_depot]", "Depot  ", "", "[aigroup_depot_typgroup_2]", "a.bus",
                                "12\tB-AB 123\t\t10000101", "", "7", "[end]", "[aigroup_2]", "P", "", "[end]",
                                "[aigroup_depot_typgroup_2]", "late.bus", "1", "[end]"}));
  ASSERT_EQ(l.groups.size(), 2U);
  const AiGroup& d = l.groups[0];
  EXPECT_TRUE(d.depot);
  EXPECT_EQ(d.name, "Depot");
  EXPECT_EQ(d.hof, "");  // present, though empty
  ASSERT_EQ(d.typgroups.size(), 1U);  // the blocks before and after the depot are dropped
  // The blank line between the two entries is skipped and makes no entry of its own.
  ASSERT_EQ(d.typgroups[0].entries.size(), 2U);
  const DepotEntry& e = d.typgroups[0].entries[0];
  // The two tabs in a row leave the third field empty, so the date still lands in the fourth.
  EXPECT_EQ(e, (DepotEntry{"12", "B-AB 123", "", 10000101, std::nullopt}));
  EXPECT_EQ(d.typgroups[0].entries[1].number, "7");
}

TEST(AiLists, DepotEntryFields) {
  struct Case {
    const char* line;
    DepotEntry entry;
  };
  // Fields are divided by tabs. The number is trimmed, but the next two texts keep their spaces.
  // The last two are strict whole numbers: a sign is taken, while "x" and 2147483648, one beyond
  // 32 bits, leave the field empty. A sixth field is ignored.
  const Case cases[] = {
      {" 12 \t B \t red \t +19890530 \t-5\textra", {"12", " B ", " red ", 19890530, -5}},
      {"12", {"12", "", "", std::nullopt, std::nullopt}},
      {"1\t\t\tx\t2147483648", {"1", "", "", std::nullopt, std::nullopt}},
      {"\tR", {"", "R", "", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(DepotEntry::parse(c.line), c.entry) << c.line;
}

TEST(AiLists, LegacyBlocksResolveAgainstTheVehicleList) {
  // Only the default index differs between the two texts parsed below.
  const auto text = [](std::string_view default_index) {
    return crlf({"[aigroup_2]", "Plain", "", "[end]", "[ailist]", "ignored", default_index, "3", "Vehicles\\a.bus",
                 "Vehicles\\b.bus", " Vehicles\\c.bus ", "[aigroup]", "plain ", "3", "1", "x", "7", "Hofs\\h.hof",
                 "[aigroup_depot]", "Depot", "Hofs\\d.hof", "[aigroup_depot_typgroup]", "2", "12", "red", "13", "[end]"});
  };
  const AiLists l = parse(text("5"));
  ASSERT_EQ(l.groups.size(), 3U);
  // The legacy group replaced the plain one of the same name, in its place.
  EXPECT_EQ(l.groups[0].name, "plain");
  EXPECT_EQ(l.groups[0].hof, "Hofs\\h.hof");
  // Of the index lines "1", "x" and "7" only the first names one of the three vehicles, counted
  // from 0; the others are passed over.
  EXPECT_EQ(l.groups[0].vehicles, std::vector<AiVehicleEntry>{vehicle("Vehicles\\b.bus")});
  const AiTypGroup& t = l.groups[1].typgroups.at(0);
  EXPECT_EQ(t.file, "Vehicles\\c.bus");
  // Legacy entries take two lines each, the number and then the third field: "12" and "red" make
  // one entry, and "13" is cut off by "[end]".
  EXPECT_EQ(t.entries, (std::vector<DepotEntry>{{"12", "", "red", {}, {}}, {"13", "", "", {}, {}}}));
  // Index 5 names no group: the vehicles no group uses form "NotInGroup".
  ASSERT_EQ(l.groups[2].name, "NotInGroup");
  // The depot's type block uses c.bus, yet it is listed here: only the plain group's use of b.bus
  // takes a vehicle out.
  EXPECT_EQ(l.groups[2].vehicles, (std::vector<AiVehicleEntry>{vehicle("Vehicles\\a.bus"), vehicle("Vehicles\\c.bus")}));
  EXPECT_EQ(l.default_group, 2U);

  const AiLists named = parse(text("1"));
  // Index 1 names the depot, so no "NotInGroup" is added although two vehicles are in no plain
  // group.
  EXPECT_EQ(named.groups.size(), 2U);
  EXPECT_EQ(named.default_group, 1U);
  // Without an "[ailist]" block the default is the first group.
  EXPECT_EQ(parse(crlf({"[aigroup_2]", "P", "", "[end]"})).default_group, 0U);
}

TEST(AiLists, CountsBeyondTheFileReadOnlyTheLimit) {
  // However many vehicles "[ailist]" states, it takes 10000 lines; the block
  // after them is read as a block.
  std::string text = crlf({"[ailist]", "", "-1", "1000000000"});
  for (int i = 0; i < 10000; ++i) text += crlf({"v" + map_test::num(std::int64_t{i}) + ".bus"});
  text += crlf({"[aigroup]", "Old", "1000000000", "0", "h.hof"});
  const AiLists l = parse(text);
  ASSERT_EQ(l.groups.size(), 2U);
  EXPECT_EQ(l.groups[0].name, "Old");
  // Fewer lines than the count: "h.hof" was read as an index line, no HOF follows.
  EXPECT_EQ(l.groups[0].vehicles, std::vector<AiVehicleEntry>{vehicle("v0.bus")});
  EXPECT_FALSE(l.groups[0].hof);
  // The default index -1 names no group, so "NotInGroup" follows with the 10000 vehicles less
  // v0.bus, which "Old" uses.
  EXPECT_EQ(l.groups[1].vehicles.size(), 9999U);
}

// Half a million legacy groups, half of them replacing an earlier one of their
// name: one pass (CTest's time limit catches a quadratic look-up).
TEST(AiLists, HalfAMillionLegacyGroupsReadInLinearTime) {
  std::string text = crlf({"[ailist]", "", "0", "2", "a.bus", "b.bus"});
  text.reserve(12'000'000);
  for (std::int64_t i = 0; i < 500'000; ++i) {
    // Each name comes up twice, at i and at i + 250000, so the second half replaces the groups of
    // the first.
    text.append("[aigroup]\r\nG").append(map_test::num(i % 250'000)).append("\r\n1\r\n");
    // 250000 is even, so both groups of a name have the same vehicle: a.bus for even numbers,
    // b.bus for odd ones.
    text.append(i % 2 == 0 ? "0" : "1").append("\r\n\r\n");
  }
  const AiLists l = parse(text);
  // The default index 0 names a group, so no "NotInGroup" is added to the count.
  ASSERT_EQ(l.groups.size(), 250'000U);
  EXPECT_EQ(l.groups[0].vehicles, std::vector<AiVehicleEntry>{vehicle("a.bus")});
  EXPECT_EQ(l.groups[1].vehicles, std::vector<AiVehicleEntry>{vehicle("b.bus")});
}

TEST(AiGroupWriter, GoldenBytesAndReadingBack) {
  AiGroup plain;
  plain.name = "name";
  EXPECT_EQ(plain.to_cfg(), "[aigroup_2]\r\nname\r\n\r\n[end]\r\n");
  // The blank line written for a missing HOF reads back as missing in a plain group.
  EXPECT_EQ(parse(plain.to_cfg()).groups, std::vector<AiGroup>{plain});

  // Tab and carriage return have a meaning in the file, so the writer has to put spaces in their
  // place. The weights cover a whole number, a fraction, a negative one and one that is usually
  // printed with an exponent.
  AiGroup weighted{"Tab\there", false, "Hofs\\a.hof", {vehicle("a.bus", 1), vehicle("b\r.bus", 0.5F),
                                                        vehicle("c.bus", -2.25F), vehicle("d.bus", 1e30F)}, {}};
  const std::string text = weighted.to_cfg();
  EXPECT_TRUE(text.starts_with(crlf({"[aigroup_2]", "Tab here", "Hofs\\a.hof", "a.bus\t1", "b .bus\t0.5",
                                     "c.bus\t-2.25"}) + "d.bus\t1"))
      << text;
  // Cuts out the last vehicle line alone; its file name has no "e" that could upset the check
  // below.
  const std::size_t big = text.find("d.bus\t");
  const std::string big_weight = text.substr(big, text.find('\r', big) - big);
  EXPECT_EQ(big_weight.find_first_of("eE"), std::string::npos) << big_weight;  // never an exponent
  const AiGroup back = parse(text).groups.at(0);
  EXPECT_EQ(back.name, "Tab here");
  // The long row of digits gives back exactly the same float.
  EXPECT_EQ(back.vehicles[3].weight, 1e30F);

  AiGroup depot{"Depot", true, std::nullopt, {}, {{"a.bus", {{"12", "B-AB 123", "", 10000101, std::nullopt},
                                                              {"13", "", "", std::nullopt, std::nullopt},
                                                              {" ", "\t", "", std::nullopt, std::nullopt},
                                                              {"", "", "", std::nullopt, -20000101}}},
                                                    {"b.bus", {}}}};
  // Tabs after the last filled field are dropped, so "13" stands alone, while the entry with only
  // its last field keeps the four tabs before it. A type block without entries is still written.
  EXPECT_EQ(depot.to_cfg(), crlf({"[aigroup_depot]", "Depot", "", "[aigroup_depot_typgroup_2]", "a.bus",
                                  "12\tB-AB 123\t\t10000101", "13", "\t\t\t\t-20000101", "[end]",
                                  "[aigroup_depot_typgroup_2]", "b.bus", "[end]"}));
  // The blank entry is left out: reading would skip its line anyway.
  const AiGroup depot_back = parse(depot.to_cfg()).groups.at(0);
  EXPECT_EQ(depot_back.hof, "");
  // The depot had no HOF, but its blank line reads back as an empty one, unlike in a plain group.
  // The expected value is adjusted before comparing.
  depot.hof = "";
  std::erase_if(depot.typgroups[0].entries, [](const DepotEntry& e) { return e.is_empty(); });
  EXPECT_EQ(depot_back, depot);

  AiGroup bare{"Bare", true, "h.hof", {}, {}};
  // A depot's head has no "[end]" of its own; only its type blocks are closed by one.
  EXPECT_EQ(bare.to_cfg(), crlf({"[aigroup_depot]", "Bare", "h.hof"}));
}

TEST(AiLists, UpdateReplacesByKindAndName) {
  // The depot and the plain group share the name "City", so a match by name alone would replace
  // the wrong one.
  AiLists target = parse(crlf({"[aigroup_depot]", "City", "d.hof", "[aigroup_2]", "City", "", "[end]", "[aigroup_2]",
                               "Other", "", "[end]"}));
  target.default_group = 2;
  const AiLists other = parse(crlf({"[aigroup_2]", " CITY ", "p.hof", "[end]", "[aigroup_2]", "New", "", "[end]",
                                    "[aigroup_2]", "new", "n.hof", "[end]", "[aigroup_depot]", "city", "e.hof"}));
  target.update(other);
  ASSERT_EQ(target.groups.size(), 4U);
  EXPECT_EQ(target.groups[0].hof, "e.hof");
  EXPECT_TRUE(target.groups[0].depot);
  EXPECT_EQ(target.groups[1].hof, "p.hof");
  EXPECT_FALSE(target.groups[1].depot);
  EXPECT_EQ(target.groups[2].name, "Other");
  // An appended group is replaced by a later one of its name.
  EXPECT_EQ(target.groups[3].name, "new");
  // Groups are replaced in place and new ones go to the end, so index 2 still means "Other".
  EXPECT_EQ(target.default_group, 2U);
}

// Adds two roots, "content" before "game", and puts the map folder under the second. The order
// matters, as the tests expect the first root with the file to win.
class UserEdits : public map_test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    ruvo_cfg::add_content_root(tmp / "content");
    ruvo_cfg::add_content_root(tmp / "game");
    std::filesystem::create_directories(tmp / "game/maps/Town");
  }
};

TEST_F(UserEdits, TheFirstRootWithTheFileHoldsThem) {
  const auto town = tmp / "game/maps/Town";
  // With no such file in either root the result is an empty list, not a failure.
  EXPECT_EQ(AiLists::user_edits(town), AiLists{});
  ruvo_testing::write_file(tmp / "game/maps/Town/AILISTS_#USER.CFG", crlf({"[aigroup_2]", "Game", "", "[end]"}));
  ruvo_testing::write_file(tmp / "content/maps/town/ailists_#user.cfg", crlf({"[aigroup_2]", "Mine", "", "[end]"}));
  // The look-up above ran before the files existed, so the change is announced before the next
  // one.
  ruvo_cfg::content_changed();
  // The file in "content" wins although the folder asked for lies under "game", and both file and
  // folder names match in any case.
  EXPECT_EQ(AiLists::user_edits(town).groups.at(0).name, "Mine");
}

TEST_F(UserEdits, AnUnreadableFileIsLeftOutWithAWarning) {
  const auto file = tmp / "content/maps/Town/ailists_#user.cfg";
  ruvo_testing::write_file(file, "");
  // 3 << 30 is 3221225472, the size that the warning below has to state.
  std::filesystem::resize_file(file, 3ULL << 30);  // sparse, beyond what is read
  ruvo_testing::write_file(tmp / "game/maps/Town/ailists_#user.cfg", crlf({"[aigroup_2]", "Game", "", "[end]"}));
  ruvo_cfg::content_changed();
  // Starts after the files are set up, so that the single line counted below comes from the
  // look-up.
  ruvo_testing::LogCapture log;
  // The readable file in "game" does not step in: the first root that has the file decides, even
  // if it cannot be read.
  EXPECT_EQ(AiLists::user_edits(tmp / "game/maps/Town"), AiLists{});
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_EQ(log.lines()[0].level, ruvo_cfg::log::Level::warn);
  EXPECT_EQ(log.lines()[0].target, "ruvo_map::ailists");
  // The path once, with the reason.
  EXPECT_EQ(log.texts()[0],
            "AI lists: " + file.string() + " cannot be read (too large (3221225472 bytes)), it is left out");
}

}  // namespace
