// JSON from outside (state files, engine output, the command door, the bridge)
// goes through one reader: any text, also one nested far past the limit, is
// answered without fault; what it accepts nests within the limit, dumps and
// reads back in the same shape, and its two other forms agree with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruvo_cfg/json_read.hpp"

namespace {

namespace jr = ruvo_cfg::json_read;

void check(std::string_view text) {
  const auto value = jr::parse(text);
  const auto ordered = jr::parse_ordered(text);
  const auto reasoned = jr::read(text);
  if (value.has_value() != ordered.has_value() || value.has_value() != reasoned.has_value()) std::abort();
  if (!value) {
    if (reasoned.error().message.empty()) std::abort();
    return;
  }
  if (!jr::value_depth_within(*value) || *value != *reasoned) std::abort();
  const std::string dumped = value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto again = jr::parse(dumped);
  if (!again) std::abort();
  // "-0" comes back unsigned and a number past a double's range as null, so only
  // the containers' shape must survive; text that is not UTF-8 is dumped with
  // U+FFFD (two keys may become one), so that shape only for valid text.
  bool valid_text = true;
  try {
    (void)value->dump();
  } catch (const nlohmann::json::exception&) {
    valid_text = false;
  }
  if (valid_text && value->is_structured() && (again->type() != value->type() || again->size() != value->size())) {
    std::abort();
  }
  (void)ordered->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text);
  // The same text inside a run of brackets whose length the first two bytes
  // choose, so that nesting near and past the limit is met often.
  if (size >= 2) {
    const std::size_t depth = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % 1024;
    std::string wrapped(depth, '[');
    wrapped.append(text.substr(2));
    wrapped.append(depth, ']');
    check(wrapped);
  }
  return 0;
}
