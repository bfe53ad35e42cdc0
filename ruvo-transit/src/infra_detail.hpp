// What the four infrastructure parsers share: whole numbers, tiles, the walk
// over blocks of one kind and the id checks.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ruvo_transit/infra.hpp"
#include "words.hpp"

namespace ruvo_transit::infra::detail {

// A whole number written as an optional sign and digits only; none on overflow.
std::optional<std::int64_t> whole_i64(std::string_view text);
std::optional<std::int32_t> whole_i32(std::string_view text);
// An optional "+" and digits only, at most 65535 (or 4294967295).
std::optional<std::uint16_t> whole_u16(std::string_view text);
std::optional<std::uint32_t> whole_u32(std::string_view text);

// Exactly two whole numbers among the words of the value.
std::optional<Tile> tile_of(std::string_view value);

// A number cut towards zero and held between `low` and `high` while still a
// floating-point number: converting one beyond the integer's range is undefined.
inline double cut_between(float value, double low, double high) {
  return std::clamp(std::trunc(static_cast<double>(value)), low, high);
}

// Whether the block is of the document's kind; any other raises a warning.
inline bool is_kind(const doc::Block& block, std::string_view kind, Issues& issues) {
  if (block.name == kind) return true;
  issues.warn(block.line, fmt::format("unknown block [{}]", block.name));
  return false;
}

// Empty and repeated ids, in file order: the first record with an id keeps it.
// Answers the set of every id that is not empty.
template <class Record>
ruvo_transit::detail::FoldedIds check_ids(const std::vector<Record>& records, std::string_view kind, Issues& issues) {
  ruvo_transit::detail::FoldedIds seen(records.size());
  for (const Record& r : records) {
    if (r.id.empty()) {
      issues.error(r.line, fmt::format("a {} has no id", kind));
    } else if (!seen.insert(r.id)) {
      issues.error(r.line, fmt::format("{} id {} is used twice", kind, r.id));
    }
  }
  return seen;
}

}  // namespace ruvo_transit::infra::detail
