/*
 * Parses JSON text under a limit on nesting. The brackets are counted in a flat scan before the
 * parser runs, so text that nests too deep is refused before a value is built. parse() and
 * parse_ordered() reduce a refusal to nullopt, while read() keeps the reason in its error.
 * value_depth_within() applies the same limit to a finished value, using its own stack instead of
 * recursion.
 */
#include "ruvo_cfg/json_read.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

namespace ruvo_cfg::json_read {

// With a limit of 2, "[[1]]" passes and "[[[" fails at the third bracket. Brackets inside strings
// do not count.
bool depth_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return false;
        break;
      case ']':
      case '}':
        // An unbalanced closer is the parser's to refuse.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

bool value_depth_within(const nlohmann::json& value, std::size_t max_depth) {
  // Each entry: a container and its depth; scalars never enter the stack.
  std::vector<std::pair<const nlohmann::json*, std::size_t>> open;
  // The outermost container is depth 1, which matches the counting in depth_within().
  if (value.is_structured()) open.emplace_back(&value, 1);
  while (!open.empty()) {
    const auto [node, depth] = open.back();
    open.pop_back();
    if (depth > max_depth) return false;
    for (const auto& child : *node) {
      if (child.is_structured()) open.emplace_back(&child, depth + 1);
    }
  }
  return true;
}

namespace {

template <class Json>
std::optional<Json> parse_as(std::string_view text, std::size_t max_depth) {
  if (!depth_within(text, max_depth)) return std::nullopt;
  // With exceptions off a syntax error comes back as a discarded value, hence the test that
  // follows.
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<nlohmann::json> parse(std::string_view text, std::size_t max_depth) {
  return parse_as<nlohmann::json>(text, max_depth);
}

std::optional<nlohmann::ordered_json> parse_ordered(std::string_view text, std::size_t max_depth) {
  return parse_as<nlohmann::ordered_json>(text, max_depth);
}

std::string too_deep_message(std::size_t max_depth) {
  return fmt::format("the JSON text nests deeper than {} levels", max_depth);
}

Result<nlohmann::json> read(std::string_view text, std::size_t max_depth) {
  if (!depth_within(text, max_depth)) return fail(too_deep_message(max_depth), ErrorKind::InvalidData);
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what(), ErrorKind::InvalidData);
  }
}

}  // namespace ruvo_cfg::json_read
