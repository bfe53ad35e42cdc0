// The door: exact names, the translation of errors by `call` only, the
// argument errors, and every name of the table answering.
#include <gtest/gtest.h>

#include "api_home.hpp"
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_launcher_api/servers.hpp"
#include "ruvo_platform/updater/check.hpp"

using namespace ruvo_launcher_api;
using nlohmann::json;

// Sends command names and JSON arguments through the door with the helpers `ok` and `error`, with
// `call_bytes` for commands that answer bytes, and from a shell through the program behind
// RUVO_API_CALL. Many checks compare whole error texts, so rewording a message fails here first.
// The sweep over the name table really runs the commands; it therefore redirects endpoints,
// updater waits and the tunnel program beforehand and puts the shared state back at its end.
class Dispatcher : public ApiHome {};

TEST_F(Dispatcher, UnknownNamesAreTranslatedByCallOnly) {
  // German is chosen so that translation can be seen: the same kind of failure comes back in
  // German from `call` and in English from `call_bytes` further down.
  speak("DEU");
  EXPECT_EQ(error("Bootstrap"), "unbekannter Befehl Bootstrap");
  // Names are neither trimmed nor completed. The trailing blank makes this a different name, and
  // it is echoed as given.
  EXPECT_EQ(error("bootstrap "), "unbekannter Befehl bootstrap ");
  EXPECT_EQ(error(""), "unbekannter Befehl ");
  EXPECT_EQ(error("preview_frame"), "unbekannter Befehl preview_frame") << "a byte-only name";

  // The two tables are separate: `bootstrap` is unknown here although `call` runs it, just as
  // `preview_frame` above is unknown to `call`.
  auto bytes = call_bytes("bootstrap", json::object(), host_);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "unknown command bootstrap");
  // A key that is absent is reported as null, so a missing argument and an explicit null give the
  // same text.
  auto arg_error = call_bytes("content_picture", json::object(), host_);
  ASSERT_FALSE(arg_error);
  EXPECT_EQ(arg_error.error(), "path: invalid type: null, expected a string");
}

TEST_F(Dispatcher, ArgumentsAreReadInOrderAndTheFirstFailureEndsTheCommand) {
  // A text, a fraction and a negative number fail while `pid` is being read. The 12 at the end of
  // this test reads well and gets as far as looking for a game.
  for (const json& pid : {json("12"), json(12.5), json(-1)}) {
    const std::string e = error("stop_game", {{"pid", pid}});
    EXPECT_TRUE(e.starts_with("pid: invalid ")) << e;
  }
  // Two required arguments missing: only the first is reported.
  EXPECT_EQ(error("config_save"), "root: invalid type: null, expected a string");
  // An empty text is a valid `root` as far as reading goes, so the complaint moves on to the next
  // argument.
  EXPECT_EQ(error("config_save", {{"root", ""}}), "game: invalid type: null, expected a string");
  // A key the command does not read is ignored.
  EXPECT_TRUE(error("stop_game", {{"pid", 12}, {"extra", true}}).starts_with("no running game"));
}

TEST_F(Dispatcher, CommandsWithoutArgumentsTakeAnyArgumentsValue) {
  // The answer without arguments is the yardstick; null, an array, a number and an object with a
  // wrongly typed key must all give the same one.
  const json first = ok("graphics_presets");
  for (const json& args : {json(nullptr), json::array(), json(5), json{{"mode", 3}}}) {
    EXPECT_EQ(ok("graphics_presets", args), first) << args;
    EXPECT_EQ(ok("optimise_status", args), ok("optimise_status"));
  }
}

TEST_F(Dispatcher, EveryNameOfTheTableIsAnswered) {
  // prepare_tunnel then finds a tunnel program at once instead of downloading one.
  ruvo_testing::write_file(home_.path() / "cloudflared", "#!/bin/sh\n");
  ruvo_testing::ScopedEnv tunnel("RUVO_CLOUDFLARED", (home_.path() / "cloudflared").string());
  // The update commands ask a closed local port, without waits between tries.
  ruvo_testing::write_file(data() / "endpoints.json", R"({"release_api": "http://127.0.0.1:9", "project_page": "http://127.0.0.1:9", "broken_list": "http://127.0.0.1:9/h", "server_list": "http://127.0.0.1:9"})");
  // Drops endpoint values held from earlier, so that the file just written is the one that counts.
  ruvo_cfg::endpoints::reset_for_tests();
  // The empty lambda stands in for the wait between tries and returns at once.
  ruvo_platform::updater::set_check_hooks({[](std::chrono::seconds) {}, {}});
  const auto names = command_names();
  ASSERT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Empty arguments make some commands fail, which is fine here. Only an "unknown command" answer
  // counts, as it means a name is listed but has nothing behind it.
  for (std::string_view name : names) {
    auto answer = call(name, json::object(), host_);
    if (!answer) EXPECT_FALSE(answer.error().starts_with("unknown command")) << name << ": " << answer.error();
  }
  // The list is pinned exactly, so a new byte command has to be added here too.
  EXPECT_EQ(byte_command_names(), (std::vector<std::string_view>{"content_picture", "map_ground", "preview_frame",
                                                                  "route_map"}));
  for (std::string_view name : byte_command_names()) {
    auto answer = call_bytes(name, json::object(), host_);
    if (!answer) EXPECT_FALSE(answer.error().starts_with("unknown command")) << name;
  }
  // Tunnel threads must end before the test leaves its scope, because the environment variable and
  // the home folder they may use go away then.
  wait_tunnel_threads_for_tests();
  ruvo_platform::updater::set_check_hooks({});
  ruvo_cfg::endpoints::reset_for_tests();
}

TEST_F(Dispatcher, TheDriverProgramCallsFromAShell) {
  const std::filesystem::path out = home_.path() / "out.txt";
  const std::filesystem::path err = home_.path() / "err.txt";
  // Returns the exit status, or -1 when the program ended by a signal. Each run overwrites both
  // output files, so they must be read before the next run.
  const auto run = [&](const std::string& args) {
    const std::string command =
        std::string(RUVO_API_CALL) + " " + args + " >" + out.string() + " 2>" + err.string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run("bootstrap"), 0) << ruvo_testing::read_file(err);
  EXPECT_EQ(json::parse(ruvo_testing::read_file(out))["version"], "0.3.59");
  // With `--bytes` the driver asks the byte table, where `bootstrap` is missing. A command that
  // fails gives status 1.
  EXPECT_EQ(run("--bytes bootstrap"), 1);
  EXPECT_EQ(ruvo_testing::read_file(err), "error: unknown command bootstrap\n");
  EXPECT_EQ(run("--bytes route_map '{\"map\":\"m\",\"date\":\"d\",\"trip\":\"t\"}'"), 0);
  EXPECT_NE(ruvo_testing::read_file(err).find("renderer 120 {\"cmd\":\"map\""), std::string::npos);
}

// Handlers walk their arguments (copies, comparisons, dumps) as deep as they
// go: arguments nested past the shared reader's limit are refused at the door,
// for every command, and the process lives.
TEST_F(Dispatcher, ArgumentsNestedPastTheLimitAreRefused) {
  // Builds from the inside out: nested(2) is {"settings":{"settings":{}}}. The last check wraps
  // nested(250) in "patch", which makes 250 wrappers, the innermost object and the outer one, 252
  // levels, still within 256.
  const auto nested = [](std::size_t depth) {
    json value = json::object();
    // Moving the value keeps each round cheap; a copy would walk the whole depth built so far.
    for (std::size_t i = 0; i < depth; ++i) value = json{{"settings", std::move(value)}};
    return value;
  };
  const json deep = nested(60000);
  for (const char* name : {"settings_save", "settings_patch", "graphics_profile_save", "bootstrap", "launch"}) {
    EXPECT_EQ(error(name, deep), fmt::format("invalid args for command `{}`: nested deeper than 256 levels", name));
  }
  auto bytes = call_bytes("content_picture", deep, host_);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "invalid args for command `content_picture`: nested deeper than 256 levels");
  EXPECT_EQ(error("no_such_command", deep), "unknown command no_such_command") << "the name is looked at first";
  // At the limit a command still runs.
  EXPECT_EQ(ok("settings_patch", {{"patch", nested(250)}})["vsync"], ok("settings_get")["vsync"]);
}

TEST_F(Dispatcher, TheDriverProgramRefusesArgumentsNestedTooDeep) {
  const std::filesystem::path args = home_.path() / "args.json";
  // The 120000 brackets travel as one argument, which fits under Linux's limit of 131072 bytes for
  // a single one. A much greater depth would fail in the shell before the driver starts.
  ruvo_testing::write_file(args, std::string(60000, '[') + std::string(60000, ']'));
  const std::string command = std::string(RUVO_API_CALL) + " settings_patch \"$(cat " + args.string() + ")\" 2>" +
                              (home_.path() / "err.txt").string();
  const int status = std::system(command.c_str());
  // Status 2 tells refused arguments apart from the 1 of a command that ran and failed.
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
  EXPECT_NE(ruvo_testing::read_file(home_.path() / "err.txt").find("nest too deep"), std::string::npos);
}
