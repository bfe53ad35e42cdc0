// Small text helpers the HOF sources share. Internal to ruvo_vehicle.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo_vehicle::hof::detail {

inline bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool ascii_alnum(char c) { return ascii_digit(c) || ascii_letter(c); }

inline std::int32_t clamp_i32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The ASCII digits the text begins with (possibly none).
inline std::string_view leading_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && ascii_digit(text[n])) ++n;
  return text.substr(0, n);
}

// The text as an unsigned 32-bit number: an optional "+" and then digits only.
std::optional<std::uint32_t> strict_u32(std::string_view text);

// Full Unicode lower case (ASCII stays on a fast path).
std::string unicode_lower(std::string_view text);

// The number of code points (bytes that do not continue a sequence).
std::size_t char_count(std::string_view text);

}  // namespace ruvo_vehicle::hof::detail
