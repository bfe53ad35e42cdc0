// A page that failed to draw is told to launcher.log, one line per report.
#include <gtest/gtest.h>

#include "api_home.hpp"
#include "ruvo_launcher_api/page_log.hpp"

namespace {

using nlohmann::json;

// Sends a page's error report through the page_log command and reads launcher.log back, then
// checks the line builder page_log_line alone on control characters and length.
class PageLog : public ApiHome {};

TEST_F(PageLog, OneReportIsOneLineOfTheLog) {
  // The line breaks would otherwise let the report's last part pass as a log entry of its own.
  // Each becomes one space, so the break and the four spaces of indent give five.
  const json args{{"text", "drive could not be drawn: TypeError: x is undefined\n    at Bar (drive.js:1)\n1 forged line"}};
  auto answer = ruvo_launcher_api::call("page_log", args, host_);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(nullptr));
  const std::string log = ruvo_testing::read_file(data() / "launcher.log");
  EXPECT_NE(log.find(" page: drive could not be drawn: TypeError: x is undefined     at Bar (drive.js:1) 1 forged line\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(PageLog, TextsAreCleanedAndCut) {
  using ruvo_launcher_api::kPageLogMax;
  using ruvo_launcher_api::page_log_line;
  // Every control character turns into one space, so \r\n gives two, while the two bytes C2 85 are
  // one character and give one. C2 A0 is no control character and stays. The limit counts the text
  // without the "page: " prefix.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain Über", "page: plain Über"},
      {"a\r\nb\tc\x7f" "d", "page: a  b c d"},
      {"C1\xc2\x85here \xc2\xa0kept", "page: C1 here \xc2\xa0kept"},
      {std::string(kPageLogMax, 'x') + "y", "page: " + std::string(kPageLogMax, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(page_log_line(c.in), c.out) << c.in.substr(0, 40);
}

}  // namespace
