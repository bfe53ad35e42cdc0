#include <gtest/gtest.h>

#include "ruvo_launcher_lib/cli/cli.hpp"

using namespace ruvo_launcher_lib;

TEST(Cli, UnknownCommandsFailWithTheirName) {
  struct Case { const char* name; const char* expected; };
  for (auto c : {Case{"", "error: unknown command \n"}, Case{"Config", "error: unknown command Config\n"},
                 Case{"nope", "error: unknown command nope\n"}}) {
    std::string out, err;
    EXPECT_EQ(run_cli(c.name, "not json", out, err), 1);
    EXPECT_EQ(err, c.expected);
    EXPECT_EQ(out, "");
  }
}
