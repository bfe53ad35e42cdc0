#include "ruvo_cfg/json_read.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonRead, NestingPastTheLimitIsUnreadableAndBracketsInStringsDoNotCount) {
  using ruvo_cfg::json_read::parse;
  EXPECT_TRUE(parse(nested(256)));
  EXPECT_FALSE(parse(nested(257)));
  EXPECT_FALSE(parse(nested(100000)));
  EXPECT_FALSE(parse(std::string(50000, '{')));  // cut short as well as deep
  const std::string in_string = "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]";
  ASSERT_TRUE(parse(in_string));
  EXPECT_EQ((*parse(in_string))[0].get<std::string>().size(), 2001u);
  EXPECT_EQ(parse(R"({"a": [1, {"b": null}]})"), nlohmann::json::parse(R"({"a": [1, {"b": null}]})"));
  EXPECT_FALSE(parse("{\"a\": 1"));
  EXPECT_FALSE(parse(""));
  EXPECT_FALSE(parse("[1] x"));
  EXPECT_TRUE(parse(nested(3), 3));
  EXPECT_FALSE(parse(nested(4), 3));
}

}  // namespace
