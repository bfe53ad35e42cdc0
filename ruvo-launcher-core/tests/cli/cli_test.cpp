/*
 * Checks the usage text of the command line and the ways to reach it: the help command, no command
 * and an unknown one. The first case table compares exit code, output stream and wording, and the
 * searches after it check the layout of the command table.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ruvo_launcher_lib/cli/cli.hpp"

using namespace ruvo_launcher_lib;

TEST(Cli, HelpNoCommandAndUnknownCommandsGiveTheUsage) {
  struct Case {
    const char* name;
    int code;
    bool on_out;
    std::string first;
  };
  const std::string usage = cli_usage();
  // "Config" is unknown although "config" exists, so command names are matched by exact case.
  for (const Case& c : {Case{"help", 0, true, "usage: kelvara_launcher_app --cli COMMAND [JSON]\n"},
                        Case{"", 2, false, "error: no command given\n\nusage: "},
                        Case{"Config", 2, false, "error: unknown command Config\n\nusage: "},
                        Case{"nope", 2, false, "error: unknown command nope\n\nusage: "}}) {
    std::string out, err;
    // The argument is no valid JSON on purpose: neither help nor an unknown command may fail on
    // it.
    EXPECT_EQ(run_cli(c.name, "not json", out, err), c.code) << c.name;
    const std::string& said = c.on_out ? out : err;
    // The text goes to one stream and the other stays empty, so a script reading the output never
    // meets an error text there.
    EXPECT_EQ(c.on_out ? err : out, "") << c.name;
    EXPECT_TRUE(said.starts_with(c.first)) << said;
    EXPECT_TRUE(said.ends_with(usage)) << c.name;
  }
  // Every command of the table with its purpose; those that take arguments with their JSON.
  for (const char* name : {"log", "maps", "ibis", "mods", "poll", "stop", "join", "args", "lines", "stamp", "config",
                           "launch", "weather", "profile", "install", "modinfo", "preview", "vehicles", "ai_lists",
                           "profiles", "settings", "instances", "ai_vehicles", "keybindings", "ai_lists_save",
                           "ai_lists_reset", "save_settings", "save_keybindings", "help"}) {
    // Names are padded to 17 columns plus a blank: "stop" is followed by 14 blanks, and the 16
    // letters of save_keybindings still leave two. A longer name than 17 would break the column.
    EXPECT_NE(usage.find(fmt::format("\n  {:<17} ", name)), std::string::npos) << name;
  }
  EXPECT_NE(usage.find("  stop              stops a running game\n                      {\"pid\": count}\n"),
            std::string::npos)
      << usage;
  EXPECT_NE(usage.find("  stamp             the content stamp\n  "), std::string::npos) << usage;
}
