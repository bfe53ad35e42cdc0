// The one way JSON text from outside is read: files, child processes, the
// command door and the page's bridge. Nesting past a fixed depth counts as
// unreadable, so no later walk over the value (dump, comparison, conversion)
// can run out of stack on a hostile text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_cfg::json_read {

// Arrays and objects inside one another, counted from 1 for the outermost.
inline constexpr std::size_t kMaxDepth = 256;

// Whether no array or object of the text lies deeper than `max_depth` (brackets
// inside strings do not count). Linear; says nothing about the rest of the syntax.
bool depth_within(std::string_view text, std::size_t max_depth = kMaxDepth);

// The same for a value already built (by a caller that did not read text):
// walked without recursion, so any depth is answered.
bool value_depth_within(const nlohmann::json& value, std::size_t max_depth = kMaxDepth);

// The whole text as one JSON value; none when it is not JSON or nests too deep.
std::optional<nlohmann::json> parse(std::string_view text, std::size_t max_depth = kMaxDepth);

// The same with the members of each object in the text's order.
std::optional<nlohmann::ordered_json> parse_ordered(std::string_view text, std::size_t max_depth = kMaxDepth);

// `parse` for callers that report why: the parser's own message, or
// "the JSON text nests deeper than {max_depth} levels".
Result<nlohmann::json> read(std::string_view text, std::size_t max_depth = kMaxDepth);

// The message `read` gives for a text nested too deep.
std::string too_deep_message(std::size_t max_depth = kMaxDepth);

}  // namespace ruvo_cfg::json_read
