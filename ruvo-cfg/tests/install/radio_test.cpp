/*
 * Checks the radio station list kept in a text file below the home folder: how lines are read, how
 * a save edits the old text, and what happens when the file cannot be used. Pure text functions
 * are tested on strings, while loading and saving go through a real file in a temporary home.
 * Reading falls back to a built-in list, but saving refuses to proceed when the old text cannot be
 * read, because it has to carry over the lines that are not stations.
 */
#include "ruvo_cfg/radio.hpp"

#include <gtest/gtest.h>

#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ruvo_cfg::radio;
using ruvo_testing::read_file;
using ruvo_testing::ScopedEnv;
using ruvo_testing::TempDir;
using ruvo_testing::write_file;

using Stations = std::vector<Station>;

class Radio : public ::testing::Test {
 protected:
  TempDir tmp;
  // The launcher's folder does not exist at first; a successful first save therefore also shows
  // that it gets created.
  fs::path file = tmp / "home/.kelvara/radio.cfg";
  ScopedEnv home_env{"HOME", (tmp / "home").string()};
};

TEST_F(Radio, DefaultListStandsInUntilTheFirstSave) {
  EXPECT_EQ(config_path(), file);
  const auto defaults = own_stations();
  ASSERT_EQ(defaults.size(), 9u);
  const char* names[] = {"radioeins", "Berlin 88.8", "Deutschlandfunk", "SWR3",          "Европа Плюс",
                         "Русское Радио", "Ретро FM", "Наше Радио",      "Radio Paradise"};
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(defaults[i].name, names[i]);
    EXPECT_TRUE(defaults[i].address.starts_with("http")) << defaults[i].address;
  }

  // The part after '|' is a label that travels inside the address; the list does not split it off.
  const Stations mine{{"Jazz", "https://jazz.example/stream|Jazz FM"}, {"Talk", "https://talk.example/a.m3u"}};
  ASSERT_TRUE(save_stations(mine));
  // The saved stations replace the built-in list; they are not added to it.
  EXPECT_EQ(own_stations(), mine);
  // With no old file to edit, the first save starts from a template with the explanation and a
  // volume of 0.7.
  EXPECT_EQ(read_file(file),
            "# Internet radio for the buses' radios: one station per line, `name = address`\n"
            "# (an MP3, AAC or Ogg stream, or an .m3u/.pls playlist). A radio's station\n"
            "# button n plays the n-th station, a cassette player the first; Shift+R in the\n"
            "# game steps through the list. volume = 0..1.\n"
            "volume = 0.7\n"
            "Jazz = https://jazz.example/stream|Jazz FM\n"
            "Talk = https://talk.example/a.m3u\n");
  // The temporary name must be gone after a successful save.
  EXPECT_FALSE(fs::exists(tmp / "home/.kelvara/radio.cfg.new"));
}

TEST_F(Radio, LineGrammar) {
  // The text begins with a byte order mark, which must not become part of the first name. Volume
  // lines in any letter case, comments and lines without '=' are no stations. An entry lacking
  // both a name and something to play is dropped, while a name alone or an address alone is enough
  // to keep it.
  const std::string text =
      "\xEF\xBB\xBF"
      "First = http://a\r\n"
      "VOLUME=0.3\n"
      "  Volume   =  1\n"
      "# Commented = http://c\n"
      "no equals sign\n"
      "Silent =\n"
      "Blank =   |label\n"
      " = \n"
      " =  | x\n"
      " = http://nameless\n"
      "Dup = http://d\n"
      "Dup = http://d\n"
      "  Piped  =  http://e | E  ";
  EXPECT_EQ(station_lines(text), (Stations{{"First", "http://a"},
                                            {"Silent", ""},
                                            {"Blank", "|label"},
                                            {"", "http://nameless"},
                                            {"Dup", "http://d"},
                                            {"Dup", "http://d"},
                                            {"Piped", "http://e | E"}}));
}

TEST_F(Radio, SaveReplacesOnlyTheStationLines) {
  const std::string old_text =
      "# mine\r\n"
      "A = http://a\n"
      "volume = 0.2\n"
      "# between\n"
      "B = http://b\n"
      "trailing words";
  // The new block goes where the first old station stood, and B's line further down just
  // disappears. Comments, the volume and unknown text keep their order; line ends become plain
  // newlines, and the last line gains one.
  EXPECT_EQ(with_stations(old_text, {{"X", "http://x"}, {"Y", "http://y"}}),
            "# mine\nX = http://x\nY = http://y\nvolume = 0.2\n# between\ntrailing words\n");
  EXPECT_EQ(with_stations(old_text, {}), "# mine\nvolume = 0.2\n# between\ntrailing words\n");
  // Without an old station line to mark the place, the block goes to the end, after the unfinished
  // last line is closed.
  EXPECT_EQ(with_stations("# only a comment", {{"X", "http://x"}}), "# only a comment\nX = http://x\n");
  EXPECT_EQ(with_stations("", {{"X", "http://x"}}), "X = http://x\n");
}

TEST_F(Radio, StationsAreCleanedSoThatTheyReadBackAsThemselves) {
  const Stations given{
      {"", "http://first"},              // written as "Station 1"
      {"", "  |only a label"},           // neither a name nor an address: left out, not counted
      {"kept", "  |only a label"},       // a name and nothing to play: kept for the player
      {"", "  "},                        // nothing at all
      {"## Hashed", "http://h"},         // '#' would make a comment
      {"# # Twice", "http://t"},         // so would a second one behind a blank
      {"a=b", "http://ab"},              // '=' would end the name
      {"volume", "http://v"},            // would be the volume line
      {"Multi\nLine", "http://m\r\nx"},  // line breaks become blanks
  };
  const std::string text = with_stations("", given);
  // The number in a made-up name is the position among the written stations. "volume" comes sixth
  // after Station 1, kept, Hashed, Twice and "a b", since the two entries left out do not count.
  // The break in the last address consists of two characters and so leaves two blanks.
  EXPECT_EQ(text,
            "Station 1 = http://first\n"
            "kept = |only a label\n"
            "Hashed = http://h\n"
            "Twice = http://t\n"
            "a b = http://ab\n"
            "Station 6 = http://v\n"
            "Multi Line = http://m  x\n");
  // Nine entries less the two dropped ones. A name still reading as a comment or as the volume
  // would make this count smaller.
  EXPECT_EQ(station_lines(text).size(), 7u);
}

TEST_F(Radio, AStationWhoseAddressWasClearedKeepsItsNameUntilRemoved) {
  ASSERT_TRUE(save_stations({{"Jazz", "https://jazz.example/stream"}, {"Talk", "https://talk.example/a.m3u"}}));
  const Stations cleared{{"Jazz", ""}, {"Talk", "https://talk.example/a.m3u"}};
  ASSERT_TRUE(save_stations(cleared));
  // An empty address is written without a blank after '='.
  EXPECT_TRUE(read_file(file).ends_with("volume = 0.7\nJazz =\nTalk = https://talk.example/a.m3u\n"));
  EXPECT_EQ(own_stations(), cleared);
  ASSERT_TRUE(save_stations(own_stations()));
  EXPECT_EQ(own_stations(), cleared) << "saved again as read";
  // Leaving the station out of the list is what removes it; clearing its address does not.
  ASSERT_TRUE(save_stations({{"Talk", "https://talk.example/a.m3u"}}));
  EXPECT_EQ(own_stations(), (Stations{{"Talk", "https://talk.example/a.m3u"}}));
}

TEST_F(Radio, UnreadableFileFallsBackForReadingAndIsNeverOverwritten) {
  // A single bad byte makes the whole file count as unreadable, so even its good first line is not
  // used.
  write_file(file, "A = http://a\n\xFF\n");
  EXPECT_EQ(own_stations().size(), 9u);
  // Going on would lose the user's text, so the save fails, names the file and leaves its bytes as
  // they were.
  auto saved = save_stations({{"B", "http://b"}});
  ASSERT_FALSE(saved);
  EXPECT_NE(ruvo_cfg::err(saved.error()).find(file.string()), std::string::npos);
  EXPECT_EQ(read_file(file), "A = http://a\n\xFF\n");

  fs::remove(file);
  fs::create_directories(file);  // a folder where the file belongs
  EXPECT_EQ(own_stations().size(), 9u);
  EXPECT_FALSE(save_stations({{"B", "http://b"}}));
  EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(Radio, SaveGoesThroughATemporaryFileBeside) {
  ASSERT_TRUE(save_stations({{"A", "http://a"}}));
  // A folder under the temporary name blocks the first step of the save. The real file is replaced
  // only after that step, so the old list survives.
  fs::create_directories(tmp / "home/.kelvara/radio.cfg.new");  // the temporary file cannot be written
  EXPECT_FALSE(save_stations({{"B", "http://b"}}));
  EXPECT_EQ(own_stations(), (Stations{{"A", "http://a"}}));
}

TEST_F(Radio, NoHomeFolder) {
  ScopedEnv no_home("HOME", std::nullopt);
  ScopedEnv no_profile("USERPROFILE", std::nullopt);
  EXPECT_FALSE(config_path());
  EXPECT_EQ(own_stations().size(), 9u);
  // Even an empty list is refused, as there is no path to write to.
  auto saved = save_stations({});
  ASSERT_FALSE(saved);
  EXPECT_EQ(ruvo_cfg::err(saved.error()), "no home folder");
}

}  // namespace
