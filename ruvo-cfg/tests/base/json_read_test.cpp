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

TEST(JsonRead, OrderedReadingAndReasonsKeepTheSameLimit) {
  using namespace ruvo_cfg::json_read;
  const auto ordered = parse_ordered(R"({"b": 1, "a": 2})");
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->begin().key(), "b");
  EXPECT_FALSE(parse_ordered(nested(257)));

  EXPECT_EQ(*read("[1]"), nlohmann::json::array({1}));
  const auto deep = read(nested(50000));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "the JSON text nests deeper than 256 levels");
  const auto broken = read("{\"a\": 1");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message.find("parse error"), std::string::npos) << broken.error().message;
}

// A value built by a caller (the bridge, a test host) is measured without recursion.
TEST(JsonRead, DepthOfABuiltValue) {
  using ruvo_cfg::json_read::value_depth_within;
  const auto built = [](std::size_t depth) {
    nlohmann::json value = 1;
    for (std::size_t i = 0; i < depth; ++i) value = nlohmann::json::array({std::move(value), 2});
    return value;
  };
  EXPECT_TRUE(value_depth_within(nlohmann::json(5)));
  EXPECT_TRUE(value_depth_within(built(256)));
  EXPECT_FALSE(value_depth_within(built(257)));
  EXPECT_FALSE(value_depth_within(built(100000)));
  EXPECT_TRUE(value_depth_within(nlohmann::json{{"a", {{"b", {1, 2}}}}}, 3));
  EXPECT_FALSE(value_depth_within(nlohmann::json{{"a", {{"b", {1, {3}}}}}}, 3));
}

}  // namespace
