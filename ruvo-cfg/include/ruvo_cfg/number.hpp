// Lenient numbers of game files: never fail, unreadable text reads as 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace ruvo_cfg::number {

double parse_f64(std::string_view text);
std::int64_t parse_i64(std::string_view text);
// parse_f64 narrowed to a 32-bit float; 0 when the result is beyond its range.
float parse_f32(std::string_view text);

// A double narrowed to a float as rounding to nearest gives it; 0 where that
// would be infinite or is not a number.
float to_f32(double value);

}  // namespace ruvo_cfg::number
