// Numbers in the standard floating-point syntax, where the format asks for it
// instead of the game's lenient numbers: the whole text must be one number.
#pragma once

#include <optional>
#include <string_view>

namespace ruvo_model::detail {

// The value of `text` written as one floating-point number ("+1.5", "-2e3",
// ".5", "5.", "inf", "infinity", "nan", letters in any case), or none. A value
// beyond the range of a double is infinite (or zero, for a tiny one) as the
// nearest-value rule gives it, not an error.
std::optional<double> standard_float(std::string_view text);

// A double as the nearest 32-bit float (beyond its range: infinite), NaN kept.
float to_f32(double value);

}  // namespace ruvo_model::detail
