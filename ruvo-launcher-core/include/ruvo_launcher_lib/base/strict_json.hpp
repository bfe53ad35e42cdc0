// A JSON reading that keeps every member of an object in file order, repeated
// keys included, for documents that must refuse a repeated field while the
// general parser would silently keep the last one. Nesting is bounded, so a
// hostile text cannot run any later walk out of stack.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo_launcher_lib::strict_json {

struct JsonNode {
  enum class Kind : unsigned char { Scalar, Array, Object };
  Kind kind = Kind::Scalar;
  nlohmann::json scalar;  // for Scalar
  std::vector<JsonNode> items;      // an array's elements; an object's member values
  std::vector<std::string> keys;   // an object's member keys, beside `items`

  // The node as a plain JSON value; of repeated keys the last one wins.
  [[nodiscard]] nlohmann::json to_json() const;
};

// The whole text as one JSON value followed by nothing but white space; none
// when it is not JSON or nests deeper than `max_depth`.
std::optional<JsonNode> parse_keeping_members(std::string_view text, std::size_t max_depth = 256);

// Why `parse_keeping_members` refused the text: the parser's own message, or
// that it nests too deep.
std::string refusal(std::string_view text, std::size_t max_depth = 256);

// How a value is named where another kind was expected: its kind, and the
// value itself for the small kinds, so that "12" (a text) and 12 are told
// apart ("integer `12`", "string \"12\"", "a sequence", "a map").
std::string kind_and_value(const nlohmann::json& v);

}  // namespace ruvo_launcher_lib::strict_json
