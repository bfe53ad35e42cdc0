#include "ruvo_cfg/number.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_cfg::number {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_number_char(char c) {
  return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// Sign, digits with an optional point (or a point and digits), optional exponent;
// nothing else. Checked before from_chars, which would also take inf and nan and
// would stop at the first odd character instead of refusing the whole text.
bool is_decimal(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i - from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// Value of a text already known to be decimal; 0 when beyond the range of a double
// (from_chars reports both overflow and underflow to zero that way).
double decimal_value(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || ptr != s.data() + s.size() || !std::isfinite(value)) return 0;
  return value;
}

// The word with commas as points, a trailing point completed to ".0" and, when
// it opens with a point, a zero before every point. Kept on the stack for the
// short words numbers normally are.
class Normalised {
 public:
  explicit Normalised(std::string_view word) {
    const bool zero_before_points = word.starts_with('.') || word.starts_with("-.") ||
                                    word.starts_with(',') || word.starts_with("-,");
    const bool trailing_point = word.ends_with('.') || word.ends_with(',');
    // Every point may gain a zero, and the end a "0".
    const std::size_t worst = (zero_before_points ? 2 * word.size() : word.size()) + 1;
    char* out = stack_;
    if (worst > sizeof stack_) {
      heap_.resize(worst);
      out = heap_.data();
    }
    std::size_t n = 0;
    for (char c : word) {
      if (c == ',') c = '.';
      if (c == '.' && zero_before_points) out[n++] = '0';
      out[n++] = c;
    }
    if (trailing_point) out[n++] = '0';
    text_ = std::string_view(out, n);
  }
  Normalised(const Normalised&) = delete;
  Normalised& operator=(const Normalised&) = delete;

  std::string_view text() const { return text_; }

 private:
  char stack_[64];
  std::string heap_;
  std::string_view text_;
};

}  // namespace

double parse_f64(std::string_view text) {
  const std::string_view word = first_word(trim(text));
  if (word.empty()) return 0;
  const Normalised norm(word);
  std::string_view s = norm.text();
  std::size_t prefix = 0;
  while (prefix < s.size() && is_number_char(s[prefix])) ++prefix;
  s = s.substr(0, prefix);
  return is_decimal(s) ? decimal_value(s) : 0;
}

float parse_f32(std::string_view text) {
  const double d = parse_f64(text);
  // Converting a double beyond the float range is undefined, so round by hand
  // there: up to half a step above the largest float still rounds down to it,
  // from there on (ties go to the even neighbour, infinity) it would be infinite.
  constexpr double largest = std::numeric_limits<float>::max();
  constexpr double rounds_to_infinity = 0x1.ffffffp127;
  const double magnitude = std::fabs(d);
  if (magnitude >= rounds_to_infinity) return 0;
  if (magnitude > largest) return static_cast<float>(std::copysign(largest, d));
  return static_cast<float>(d);
}

std::int64_t parse_i64(std::string_view text) {
  const std::string_view word = first_word(trim(text));
  if (word.empty()) return 0;
  std::string_view digits = word;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    std::string_view whole = word.front() == '+' ? digits : word;
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
    if (ec == std::errc{} && ptr == whole.data() + whole.size()) return value;
  }
  const double f = parse_f64(word);
  // 2^63 is exact as a double; anything at or beyond it does not fit.
  constexpr double limit = 9223372036854775808.0;
  if (f >= limit) return std::numeric_limits<std::int64_t>::max();
  if (f <= -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

}  // namespace ruvo_cfg::number
