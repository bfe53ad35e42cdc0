/*
 * Checks how car-use rules are read, first from text in memory and then from a map's car_use
 * folders. The parsing tests go through parsed, which turns a string into a CarUse without a file
 * on disk. The main folder test fills an installation and a content folder, registers both as
 * roots before calling load_dir, and checks which files are taken, in what order, and what is
 * logged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/log_capture.hpp"
#include "ruvo_timetable/car_use.hpp"
#include "timetable_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using ruvo_cfg::CfgFile;
using ruvo_timetable::CarUse;
using ruvo_timetable::TypesPrefered;

CarUse parsed(const char* text) { return CarUse::parse(CfgFile::from_bytes("a.rcu", text)); }

TEST(CarUse, Keywords) {
  // A repeated [line] replaces the earlier value, while repeated [type_tour] blocks add up. In
  // [line] the blanks after the 5 are cut but the one before it stays.
  const CarUse rule = parsed(
      "[line]\nold\n[line]\n 5 \t\n[valid]\n10000101\n99991231\n[type_tour]\nGelenk \n[TYPE_TOUR]\nSolo\n"
      "[number_tour]\n12\t3\n12 3\n 7 \t x\ty \n[onlytypes]\n");
  EXPECT_EQ(rule.line, " 5");
  EXPECT_EQ(rule.valid, std::pair(10000101, 99991231));
  EXPECT_EQ(rule.type_tour, (std::vector<std::string>{"Gelenk", "Solo"}));  // an unknown keyword in any case
  // Split at the first tab only; a line without one is skipped.
  EXPECT_EQ(rule.number_tour, (std::vector<std::pair<std::string, std::string>>{{"12", "3"}, {"7", "x\ty"}}));
  EXPECT_TRUE(rule.onlytypes.empty());
  // No value differs from an empty list: a [types_prefered] block without types still sets it, as
  // the last case of TypeLists shows.
  EXPECT_FALSE(rule.types_prefered.has_value());
  EXPECT_EQ(parsed("[line]\nx\n").valid, std::pair(0, 0));
}

TEST(CarUse, TypeLists) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> onlytypes;
    std::optional<TypesPrefered> preferred;
  };
  // A line is compared with [end] before it is trimmed, so the one with a trailing blank becomes
  // an entry. Blank lines are dropped. In the factor a comma counts as the decimal point: 2,5 is
  // 2.5.
  const Case cases[] = {
      {"only an exact [end] closes the list", "[onlytypes]\n A \n\n[END]\n[end] \n[line]\nB\n[end]\n[line]\nL\n",
       {"A", "[END]", "[end]", "[line]", "B"}, std::nullopt},
      {"without [end] the list runs to the end", "[onlytypes]\nA\n[valid]\n", {"A", "[valid]"}, std::nullopt},
      {"a second list replaces the first", "[onlytypes]\nA\n[end]\n[onlytypes]\nB\n[end]\n", {"B"}, std::nullopt},
      {"preferred types stop before [end]", "[types_prefered]\n2,5\n Solo \n\nGelenk\n[end]\nafter\n", {},
       TypesPrefered{2.5F, {"Solo", "Gelenk"}}},
      {"a factor beyond 32 bits is 0", "[types_prefered]\n1e40\n", {}, TypesPrefered{0, {}}},
  };
  for (const Case& c : cases) {
    const CarUse rule = parsed(c.text);
    EXPECT_EQ(rule.onlytypes, c.onlytypes) << c.what;
    EXPECT_EQ(rule.types_prefered, c.preferred) << c.what;
  }
}

class CarUseDir : public timetable_test::RootsTest {};

TEST_F(CarUseDir, FilesOfEveryRootByName) {
  const fs::path orig = ruvo_testing::make_installation(
      tmp / "orig", ruvo_testing::InstallationSpec()
                        .with_file("maps/Gen/car_use/a.rcu", "[line]\r\noriginal a\r\n")
                        .with_file("maps/Gen/car_use/b.rcu", "[line]\r\nb\r\n")
                        .with_file("maps/Gen/car_use/notes.txt", "[line]\r\nnot a rule\r\n")
                        .with_file("maps/Gen/car_use/C.RCU", "[line]\r\nC\r\n"));
  ruvo_testing::write_file(tmp / "content/maps/Gen/Car_Use/A.RCU", "[line]\r\ncontent A\r\n");
  // A folder and a dangling link, both with the right extension: neither can be read as a rule,
  // and each must cost one warning without stopping the rest.
  fs::create_directories(tmp / "content/maps/Gen/Car_Use/broken.rcu");
  fs::create_symlink(tmp / "nowhere", tmp / "content/maps/Gen/Car_Use/gone.rcu");
  // Registered first, this root wins: its A.RCU stands in for the installation's a.rcu although
  // the names differ in case. The order ignores case as well, since by bytes C.RCU would come
  // before b.rcu.
  ruvo_cfg::add_content_root(tmp / "content");
  ruvo_cfg::add_content_root(orig);

  ruvo_testing::LogCapture log;
  std::vector<std::string> lines;
  for (const CarUse& rule : CarUse::load_dir(orig / "maps/Gen")) lines.push_back(rule.line);
  EXPECT_EQ(lines, (std::vector<std::string>{"content A", "b", "C"}));

  ASSERT_EQ(log.lines().size(), 2U);
  for (const auto& [line, name] : {std::pair(log.lines()[0], "broken.rcu"), std::pair(log.lines()[1], "gone.rcu")}) {
    const std::string path = (tmp / "content/maps/Gen/Car_Use" / name).string();
    EXPECT_EQ(line.level, ruvo_cfg::log::Level::warn);
    EXPECT_EQ(line.target, "ruvo_timetable");
    EXPECT_TRUE(line.text.starts_with(path + ": " + path + ": ")) << line.text;  // the path, then the read error
  }
}

TEST_F(CarUseDir, NoFolderNoRulesNoMessage) {
  ruvo_testing::LogCapture log;
  EXPECT_TRUE(CarUse::load_dir(tmp / "maps/None").empty());
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
