// Small reading steps shared by the model's keyword handlers.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "ruvo_cfg/reader.hpp"

namespace ruvo_model::detail {

// The line at the cursor without taking it; none at or past the end.
inline std::optional<std::string_view> peek_line(const ruvo_cfg::CfgReader& r) {
  if (r.pos >= r.file->lines.size()) return std::nullopt;
  return r.file->lines[r.pos];
}

inline bool is_keyword_line(const ruvo_cfg::CfgReader& r, std::string_view line) {
  return ruvo_cfg::keyword_with(line, r.mode).has_value();
}

// Takes the line that peek_line answered.
inline void take_peeked(ruvo_cfg::CfgReader& r) { ++r.pos; }

template <std::size_t N>
std::array<float, N> read_floats(ruvo_cfg::CfgReader& r) {
  std::array<float, N> out{};
  for (float& v : out) v = r.f32();
  return out;
}

}  // namespace ruvo_model::detail
