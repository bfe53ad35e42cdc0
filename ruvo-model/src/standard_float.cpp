#include "standard_float.hpp"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <system_error>

namespace ruvo_model::detail {

namespace {

bool decimal_digit(char c) { return c >= '0' && c <= '9'; }

// For a decimal text too large or too small for a double: whether it is the
// large kind. Its magnitude's decimal exponent is above 0 exactly then, and at
// that distance from the range the position of the first non-zero digit and
// the exponent tell it without any arithmetic on the digits.
bool beyond_largest(std::string_view s) {
  std::size_t i = (!s.empty() && s.front() == '-') ? 1 : 0;
  std::int64_t magnitude = 0;
  while (i < s.size() && s[i] == '0') ++i;
  while (i < s.size() && decimal_digit(s[i])) {
    ++magnitude;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (magnitude == 0) {
      while (i < s.size() && s[i] == '0') {
        --magnitude;
        ++i;
      }
    }
    while (i < s.size() && decimal_digit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::int64_t exponent = 0;
    for (; i < s.size() && decimal_digit(s[i]); ++i) {
      exponent = std::min<std::int64_t>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
    }
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

}  // namespace

std::optional<double> standard_float(std::string_view text) {
  // from_chars takes no leading "+", which the standard syntax allows once.
  if (text.size() >= 2 && text[0] == '+' && text[1] != '+' && text[1] != '-') text.remove_prefix(1);
  // from_chars also takes "nan(...)", which is no number here.
  if (text.empty() || text.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc{}) return value;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  const double sign = text.front() == '-' ? -1.0 : 1.0;
  return beyond_largest(text) ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
}

float to_f32(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  // Converting a double beyond the float range is undefined in C++; IEEE
  // rounding gives the largest float up to half a step above it, then infinity.
  constexpr double largest = std::numeric_limits<float>::max();
  constexpr double rounds_to_infinity = 0x1.ffffffp127;
  const double magnitude = std::fabs(value);
  if (magnitude >= rounds_to_infinity) {
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  if (magnitude > largest) return static_cast<float>(std::copysign(largest, value));
  return static_cast<float>(value);
}

}  // namespace ruvo_model::detail
