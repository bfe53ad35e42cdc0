// Listing saved situations from their first bytes: how a map reference is
// compared, what one slot costs to read however big it is, a head cut inside
// a character, and entries that must never be opened or cannot go to the page.
#include <sys/stat.h>

#include <fstream>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/player/situations.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/log_capture.hpp"

namespace {

namespace fs = std::filesystem;
namespace sit = ruvo_launcher_lib::situations;

// Bytes this process has read so far, whatever it read them with.
std::uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

std::vector<std::string> situation_names(const std::vector<sit::SavedSituation>& list) {
  std::vector<std::string> names;
  for (const auto& s : list) names.push_back(s.name);
  return names;
}

}  // namespace

TEST(SituationMaps, ComparableForms) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"Maps\\Grundorf\\Grundorf.map", "maps/grundorf/grundorf.map", true},
      {"  maps/Grundorf/grundorf.map\t", "maps/grundorf/grundorf.map", true},
      {"C:\\Games\\RUVO 2\\maps\\Grundorf\\grundorf.map", "maps/grundorf/grundorf.map", true},
      {"old/maps/x/maps/Grundorf/g.map", "extra/maps/grundorf/g.map", true},
      {"maps/Grundorf/grundorf.map", "maps/Grundorf2/grundorf.map", false},
      {"Grundorf/grundorf.map", "maps/Grundorf/grundorf.map", false},
      {"maps/Ärzte/a.map", "maps/ärzte/a.map", false},  // only ASCII letters fold
  };
  for (const Case& c : cases) EXPECT_EQ(sit::same_map(c.a) == sit::same_map(c.b), c.same) << c.a << " / " << c.b;

  EXPECT_EQ(sit::situation_map("x\r\n[MAP] \r\n  maps\\a\\a.map  \r\n[map]\r\nother"), "maps\\a\\a.map");
  EXPECT_EQ(sit::situation_map("[map]"), std::nullopt);
  EXPECT_EQ(sit::situation_map("[name]\nx"), std::nullopt);
}

class SituationHeads : public CoreHome {
 protected:
  static constexpr const char* kMap = "maps\\Grundorf\\grundorf.map";
  fs::path saves() const { return content_ / "maps" / "Grundorf" / "Saves"; }

  ruvo_testing::TempDir tmp_;
  fs::path content_ = tmp_.path() / "content";
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", ruvo_testing::make_installation(tmp_.path() / "RUVO 2").string()};
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
};

TEST_F(SituationHeads, AHugeSlotCostsOneSmallRead) {
  const fs::path huge = saves() / "huge.rsn";
  ruvo_testing::write_file(huge, "[name]\r\nLong tour\r\n");
  fs::resize_file(huge, std::uint64_t{2} << 30);  // sparse: 2 GiB of which the head is text
  ruvo_testing::write_file(saves() / "small.rsn", "[name]\r\nShort\r\n");

  const std::uint64_t before = bytes_read_so_far();
  const std::vector<sit::SavedSituation> list = sit::saved_situations(kMap);
  const std::uint64_t read = bytes_read_so_far() - before;
  std::vector<std::string> names = situation_names(list);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Long tour", "Short"}));
  EXPECT_LT(read, 64U * 1024U) << "the listing read " << read << " bytes";
}

TEST_F(SituationHeads, AHeadCutInsideACharacterStillReadsAsUtf8) {
  // "ü" is two bytes; the 8,192-byte head ends between them.
  std::string text = "[name]\r\n\xC3\x89va f\xC3\xBChrt\r\n";
  if ((8192 - text.size()) % 2 == 0) text += "x";
  while (text.size() < 9000) text += "\xC3\xBC";
  ruvo_testing::write_file(saves() / "eva.rsn", text);
  const std::vector<sit::SavedSituation> list = sit::saved_situations(kMap);
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].name, "\xC3\x89va f\xC3\xBChrt");

  // A UTF-16LE head keeps whole code units.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[name]\r\nSixteen\r\n")) utf16 += std::string{c, '\0'};
  utf16 += std::string(8193 - utf16.size(), 'a');
  ruvo_testing::write_file(saves() / "eva.rsn", utf16);
  EXPECT_EQ(sit::saved_situations(kMap).at(0).name, "Sixteen");
}

TEST_F(SituationHeads, WhatIsNoFileIsNeverOpenedAndAPathThatIsNotUtf8IsLeftOutOnce) {
  ruvo_testing::write_file(saves() / "good.rsn", "[name]\r\nGood\r\n");
  fs::create_directories(saves());
  ASSERT_EQ(::mkfifo((saves() / "pipe.rsn").c_str(), 0600), 0);  // opening it would block the listing
  fs::create_directories(saves() / "folder.RSN");
  fs::create_symlink("gone.rsn", saves() / "dangling.rsn");
  ruvo_testing::write_file(saves() / "bad\xFFname.rsn", "[name]\r\nHidden\r\n");
  ruvo_testing::write_file(content_ / "maps" / "Grundorf" / "laststn.rsn", "");
  fs::create_directories(content_ / "Situations" / "quicksave.rsn");  // a folder: no quicksave

  ruvo_testing::LogCapture log;
  for (int round = 0; round < 2; ++round) {
    const std::vector<sit::SavedSituation> list = sit::saved_situations(kMap);
    EXPECT_EQ(situation_names(list), (std::vector<std::string>{"Last situation", "Good"}));
  }
  std::size_t mentions = 0;
  for (const std::string& line : log.texts()) mentions += line.find("not UTF-8") != std::string::npos ? 1 : 0;
  EXPECT_EQ(mentions, 1U);

  // Nor can it be deleted or renamed through the list it is not in.
  EXPECT_EQ(sit::delete_situation(kMap, saves() / "bad\xFFname.rsn"), false);
  EXPECT_TRUE(fs::exists(saves() / "bad\xFFname.rsn"));
}
