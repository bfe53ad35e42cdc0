// The Mods page's switch, removal preview and removal through the driver
// program: the answers' JSON, the refusals' texts, and the original
// installation left untouched.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "api_home.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Exercises switching a mod off and on, previewing its removal and removing it, by running the
// driver program in a child process and comparing the output, the error text and the disk with
// literals. The fixture points RUVO_CONTENT and RUVO_ROOT at temporary folders, and the child
// inherits them. A call goes through api_call, which quotes the arguments for the shell and
// collects the exit status and both streams; answer adds the demand for status 0 and parses the
// output. The refusals use api_call directly, since a failing status is what they expect.
struct ModCall {
  int status;
  std::string out, err;
};

}  // namespace

class ModCommands : public ApiHome {
 protected:
  // Each call overwrites call.out and call.err, so the texts have to be read into the result
  // before the next call, and calls cannot overlap.
  ModCall api_call(const std::string& name, const json& args) const {
    const fs::path out = home_.path() / "call.out";
    const fs::path err = home_.path() / "call.err";
    std::string quoted = args.dump();
    // Inside single quotes the shell takes everything literally except the quote itself, so each
    // one becomes close, escaped quote, reopen. For it's the match is at 2, four characters
    // replace one, and the search resumes at 6, on the s; a smaller step would find the inserted
    // quotes again and never end.
    for (std::size_t at = 0; (at = quoted.find('\'', at)) != std::string::npos; at += 4) quoted.replace(at, 1, "'\\''");
    const std::string command =
        fmt::format("{} {} '{}' >{} 2>{}", RUVO_API_CALL, name, quoted, out.string(), err.string());
    // The value of system is a wait status, not the exit code. A child ended by a signal has no
    // exit code and is reported as -1, which no expected 0 can match.
    const int status = std::system(command.c_str());
    return ModCall{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ruvo_testing::read_file(out),
                   ruvo_testing::read_file(err)};
  }
  // A failed call yields a null json after the recorded failure, so the test goes on instead of
  // throwing on an empty output.
  json answer(const std::string& name, const json& args) const {
    const ModCall c = api_call(name, args);
    EXPECT_EQ(c.status, 0) << name << ": " << c.err;
    return c.status == 0 ? json::parse(c.out) : json();
  }

  // Members initialise in this order: the folder first, then the paths built from it, then the
  // variables holding those paths. Moving tmp_ down would make the others use it before it exists.
  ruvo_testing::TempDir tmp_;
  fs::path content_ = tmp_ / "content";
  fs::path game_ = ruvo_testing::make_installation(tmp_ / "RUVO 2");
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
  ruvo_testing::ScopedEnv root_env_{"RUVO_ROOT", game_.string()};
};

TEST_F(ModCommands, SwitchPreviewAndRemoveAnswerNamesAndThePlan) {
  // Both maps name Stop/a.sco but only Town names Own/b.sco, so Stop is shared and Own belongs to
  // Town alone.
  ruvo_testing::write_file(content_ / "maps" / "Town" / "tile_0_0.map", "Sceneryobjects/Stop/a.sco\nSceneryobjects/Own/b.sco\n");
  ruvo_testing::write_file(content_ / "maps" / "Other" / "tile_0_0.map", "Sceneryobjects/Stop/a.sco\n");
  ruvo_testing::write_file(content_ / "Sceneryobjects" / "Stop" / "a.sco", "x");
  ruvo_testing::write_file(content_ / "Sceneryobjects" / "Own" / "b.sco", "x");
  // Its three bytes are the "bytes":3 of the removal plan below.
  ruvo_testing::write_file(content_ / "Sceneryobjects" / "Extra" / "c.sco", "123");
  ruvo_launcher_lib::mods::Mod town;
  town.id = "town";
  town.name = "Town";
  town.paths = {"maps/Town", "Sceneryobjects/Stop", "Sceneryobjects/Own"};
  ASSERT_TRUE(ruvo_launcher_lib::mods::save(content_, {{town}}));
  // Written after the save, so the recorded paths know nothing of Extra. The plan can list it as
  // freed only by reading the map files as they are now.
  ruvo_testing::write_file(content_ / "maps" / "Town" / "more.map", "Sceneryobjects/Extra/c.sco\n");
  const std::string game_before = ruvo_testing::tree_snapshot(game_);

  EXPECT_EQ(answer("mod_set_enabled", {{"id", "town"}, {"on", false}}), json("Town"));
  // Switched off, Town keeps its hands off Stop because the map Other still needs it, while Own
  // leaves the content tree until the mod is on again.
  EXPECT_TRUE(fs::exists(content_ / "Sceneryobjects" / "Stop" / "a.sco"));
  EXPECT_FALSE(fs::exists(content_ / "Sceneryobjects" / "Own"));
  EXPECT_EQ(answer("mod_set_enabled", {{"id", "town"}, {"on", true}}), json("Town"));
  EXPECT_TRUE(fs::exists(content_ / "Sceneryobjects" / "Own" / "b.sco"));

  const json plan = answer("mod_remove_preview", {{"id", "town"}});
  EXPECT_EQ(plan, json::parse(R"({"kept":["Sceneryobjects/Stop"],"freed":["Sceneryobjects/Extra"],"bytes":3})"));
  EXPECT_EQ(answer("mod_remove", {{"id", "town"}}), json("Town"));
  EXPECT_FALSE(fs::exists(content_ / "maps" / "Town"));
  EXPECT_FALSE(fs::exists(content_ / "Sceneryobjects" / "Own"));
  EXPECT_FALSE(fs::exists(content_ / "Sceneryobjects" / "Extra"));
  EXPECT_TRUE(fs::exists(content_ / "Sceneryobjects" / "Stop" / "a.sco"));
  EXPECT_EQ(ruvo_testing::tree_snapshot(game_), game_before);
}

TEST_F(ModCommands, RefusalsAreTheirTexts) {
  // The last case leaves out "on"; the absent argument is reported as a null of the wrong type,
  // before the unknown id is.
  const std::vector<std::tuple<std::string, json, std::string>> cases = {
      {"mod_remove", {{"id", "abc"}}, "error: no mod abc\n"},
      {"mod_remove_preview", {{"id", "found:../x"}}, "error: ../x is not in the content folder\n"},
      {"mod_set_enabled", {{"id", "found-loose:Nowhere"}, {"on", false}}, "error: no loose files in Nowhere\n"},
      {"mod_set_enabled", {{"id", "abc"}}, "error: on: invalid type: null, expected a boolean\n"},
  };
  for (const auto& [name, args, text] : cases) {
    const ModCall c = api_call(name, args);
    EXPECT_NE(c.status, 0) << name;
    EXPECT_EQ(c.err, text) << name;
  }
  // Hides the fixture's value until the test ends. These calls run in this process, so the text
  // comes without the "error: " and the line end that the driver program adds.
  ruvo_testing::ScopedEnv no_content{"RUVO_CONTENT", std::nullopt};
  for (const char* name : {"mod_remove", "mod_remove_preview"}) {
    const auto in_process = ruvo_launcher_api::call(name, {{"id", "abc"}}, host_);
    ASSERT_FALSE(in_process);
    EXPECT_EQ(in_process.error(), "no game binary configured, so no content folder");
  }
}
