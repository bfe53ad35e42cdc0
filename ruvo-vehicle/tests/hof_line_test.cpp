/*
 * Each row parses a HOF holding one trip and asks `has_line` whether that HOF serves a line text;
 * a second table feeds `encoded_hof_line` directly. The two meet in X5 against trip code 50501: X5
 * encodes to 505, which is also the code without its last two digits.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hof_fixture.hpp"
#include "ruvo_vehicle/hof.hpp"

namespace {

using ruvo_vehicle::hof::encoded_hof_line;

// A HOF with one information-system trip of this code and route.
std::string one_trip(const char* code, const char* route) {
  // The trip's own line field stays blank, so only the code or the route can make `has_line` true.
  return std::string("[infosystem_trip]\n") + code + "\n" + route + "\n1\n\n";
}

TEST(HofLine, ServedLines) {
  struct Case {
    const char* code;
    const char* route;
    const char* text;
    bool served;
  };
  // Code 99 leaves 0 once its last two digits go, yet "0" is not served: a zero line number counts
  // as none.
  const Case cases[] = {
      {"12301", "", "", false},
      {"12301", "", "  \t ", false},
      {"50501", "", "X5", true},
      {"50501", "", " x5 ", true},
      {"90512", "", "N12", false},
      {"91201", "", "N12", true},
      {"12301", "", "123", true},
      {"12301", "", "123E", true},  // the digits at the start name the line
      {"99", "", "123", false},
      {"99", "", "0", false},
      {"0", "", "0", false},
      {"abc", "M49 -> Zoo", "M49", true},
      {"abc", "M49 -> Zoo", "M4", false},
      {"abc", "M49 -> Zoo", "M49E", false},
      {"1", "10E -> Zoo", "10", true},
      {"1", "10E -> Zoo", "1", false},  // 10E goes on with a digit after 1
      {"1", "10", "10 (night)", true},
      {"1", "10", "100", false},
      {"1", " -> Zoo", "Zoo", false},
      {"99999999999", "", "21474836", true},  // the code held at the 32-bit limit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hof_test::parsed(one_trip(c.code, c.route)).has_line(c.text), c.served)
        << c.code << " / " << c.route << " / '" << c.text << "'";
  }
  EXPECT_FALSE(hof_test::parsed("[name]\nNo trips\n").has_line("1"));
}

TEST(HofLine, ExpressAndNightNumbers) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> number;
  };
  // X adds 500 and N adds 900 to a value of at most 99. Leading zeros are free, but X100 would
  // give 600 and is refused.
  const Case cases[] = {
      {"X5", 505},
      {"x5", 505},
      {" N12 ", 912},
      {"X05", 505},
      {"X99", 599},
      {"X000000000000000000007", 507},
      {"X100", std::nullopt},
      {"X99999999999", std::nullopt},
      {"E3", std::nullopt},
      {"X", std::nullopt},
      {"", std::nullopt},
      {"XX5", std::nullopt},
      {"X5a", std::nullopt},
      {"X+5", std::nullopt},
      {"5X", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(encoded_hof_line(c.text), c.number) << c.text;
}

}  // namespace
