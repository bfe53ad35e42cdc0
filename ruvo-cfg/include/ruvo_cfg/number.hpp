// Lenient numbers of game files: never fail, unreadable text reads as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ruvo_cfg::number {

double parse_f64(std::string_view text);
std::int64_t parse_i64(std::string_view text);
// parse_f64 narrowed to a 32-bit float; 0 when the result is beyond its range.
float parse_f32(std::string_view text);

// A double narrowed to a float as rounding to nearest gives it; 0 where that
// would be infinite or is not a number.
float to_f32(double value);

// The strict decimal syntax of the launcher's own file blocks: the whole text
// is an optional sign and digits with an optional fraction and exponent, or
// one of the words inf, infinity and nan in any letter case; no blanks, no
// other text. A comma counts as the point only when asked. Beyond the float
// range the value is an infinity of its sign, below it a zero. None when the
// text is not such a number.
std::optional<float> strict_f32(std::string_view text, bool comma_is_point = false);

// A plain decimal: the whole text is an optional sign and digits with an
// optional fraction and exponent, nothing else (no words, no blanks). None for
// any other text and for values beyond the range of a double.
std::optional<double> plain_f64(std::string_view text);

}  // namespace ruvo_cfg::number
