// The page's own small files in the data folder: notes, the last duty choice
// and the favourite vehicles.
#include <gtest/gtest.h>

#include <thread>

#include "api_home.hpp"
#include "api_shell.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Checks the commands that keep notes, the duty choice and the favourites by comparing the files
// they write byte for byte and reading the notes back. Most calls run in this process through api,
// which folds success and failure into the same ShellAnswer that the driver program's calls give,
// so both kinds are checked alike. The files lie in the fixture's data folder, and within a test
// each step builds on what the earlier ones left there. The last two tests cover saves from two
// threads and the presence of the commands.
class PlayerNotes : public ApiHome {
 protected:
  // status 0 and the answer, or 1 and the error text.
  ShellAnswer api(const std::string& name, const json& args = json::object()) {
    auto answer = ruvo_launcher_api::call(name, args, host_);
    if (!answer) return ShellAnswer{1, "", answer.error()};
    return ShellAnswer{0, answer->dump(), ""};
  }
  std::string file(const char* name) const { return ruvo_testing::read_file(data() / name); }
};

TEST_F(PlayerNotes, NotesByNormalisedKey) {
  // No notes.json exists yet, and that reads as an empty object, not as an error.
  EXPECT_EQ(api("notes_get").json(), json::object());
  // The page's way, through the driver program.
  const json first{{"key", "Map:Maps\\Haselmark\\global.cfg"}, {"text", " nice\n"}};
  EXPECT_EQ(shell_call(home_.path(), "notes_save", first).json(), true);
  EXPECT_EQ(api("notes_save", {{"key", "Bus:ÄRA\\X"}, {"text", "b"}}).json(), true);
  // Keys are lowercased, Ä included, and backslashes become slashes, while the text keeps its
  // blanks and line end. The keys come out sorted, so bus stands before map although it was saved
  // second.
  EXPECT_EQ(file("notes.json"), "{\n  \"bus:ära/x\": \"b\",\n  \"map:maps/haselmark/global.cfg\": \" nice\\n\"\n}");
  EXPECT_EQ(api("notes_get").json(), json({{"bus:ära/x", "b"}, {"map:maps/haselmark/global.cfg", " nice\n"}}));
  // Only white space removes the note; the last one leaves {}.
  api("notes_save", {{"key", "MAP:maps/haselmark/global.cfg"}, {"text", "   "}});
  api("notes_save", {{"key", "bus:ära/x"}, {"text", "\t\n"}});
  EXPECT_EQ(file("notes.json"), "{}");
  // A missing text is an error, not an empty text that would remove the note.
  EXPECT_EQ(api("notes_save", {{"key", "k"}}).status, 1);

  // A file that is no object reads as {} and is replaced by an object.
  ruvo_testing::write_file(data() / "notes.json", "[1, 2]");
  EXPECT_EQ(api("notes_get").json(), json::object());
  api("notes_save", {{"key", "k"}, {"text", "v"}});
  EXPECT_EQ(file("notes.json"), "{\n  \"k\": \"v\"\n}");
  fs::remove(data() / "notes.json");
  // A folder under the file's name cannot be read as a file, whatever the user's rights. The file
  // has to go first, as the folder could not be created over it.
  fs::create_directory(data() / "notes.json");  // unreadable
  EXPECT_EQ(api("notes_get").json(), json::object());
}

TEST_F(PlayerNotes, ChoiceAndFavourites) {
  EXPECT_EQ(api("choice_save", {{"choice", nullptr}}).json(), true);
  EXPECT_EQ(file("launcher-duty.json"), "null");
  EXPECT_EQ(api("choice_save", {{"choice", {{"map", "x"}, {"bus", {1, 2}}}}}).json(), true);
  EXPECT_EQ(file("launcher-duty.json"), "{\n  \"bus\": [\n    1,\n    2\n  ],\n  \"map\": \"x\"\n}");

  EXPECT_EQ(api("favourites_save", {{"list", {"Vehicles\\Brakel_DX4\\Brakel_DX2.bus", " A B "}}}).json(), true);
  // One favourite per line, normalised like the note keys; the blanks around A B are kept, so the
  // lines are not trimmed.
  EXPECT_EQ(file("favourite-buses.txt"), "vehicles/brakel_dx4/brakel_dx2.bus\n a b \n");
  EXPECT_EQ(api("favourites_save", {{"list", json::array()}}).json(), true);
  EXPECT_EQ(file("favourite-buses.txt"), "");
  // One entry that is no string refuses the whole list: "a" is not written either, and the file
  // stays empty.
  EXPECT_EQ(api("favourites_save", {{"list", {"a", 1}}}).status, 1);
  EXPECT_EQ(file("favourite-buses.txt"), "");
}

// Each save rewrites the whole file with one note added, so two overlapping saves could drop each
// other's note. The keys a0 to a99 and b0 to b99 are distinct, and all 200 have to be there at the
// end.
TEST_F(PlayerNotes, TwoThreadsKeepEveryNote) {
  std::vector<std::thread> threads;
  for (const char* who : {"a", "b"}) {
    threads.emplace_back([who] {
      // Each thread has its own platform object, so the notes file is what the two share.
      ruvo_testing::TestPlatform host;
      for (int i = 0; i < 100; ++i) {
        auto saved = ruvo_launcher_api::call("notes_save", {{"key", fmt::format("{}{}", who, i)}, {"text", "x"}}, host);
        EXPECT_TRUE(saved);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok("notes_get").size(), 200U);
}

TEST_F(PlayerNotes, NoneOfTheEditorsCommandsIsAStandIn) {
  const std::vector<std::string_view> names = ruvo_launcher_api::command_names();
  for (const char* name : {"notes_get", "notes_save", "choice_save", "favourites_save", "timetable", "timetable_save",
                           "timetable_trip_save", "timetable_reset"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // Being listed is not enough, so each command is also run. Without arguments some may fail,
    // which is fine as long as the error is not one of the three that mean the command is absent.
    const auto answer = ruvo_launcher_api::answer(name, json::object(), host_);
    if (answer) continue;
    EXPECT_EQ(answer.error().find("not available in this build"), std::string::npos) << name;
    EXPECT_EQ(answer.error().find("is not part of this build"), std::string::npos) << name;
    EXPECT_EQ(answer.error().find("unknown command"), std::string::npos) << name;
  }
}

}  // namespace
