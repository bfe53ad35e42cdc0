#include "ruvo_cfg/number.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "ruvo_cfg/ascii_words.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "text/number_paths.hpp"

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

// An optional sign, then digits with at most one point (or a comma, which the
// general path reads as one), at most 15 digits in all: the mantissa and the
// power of ten are exact doubles, so one division rounds correctly (the same
// value from_chars gives). Nearly every number of a game file has this form.
constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The same for a body (the text after its sign) of one to eight bytes, read as
// one word: the digits are found, the point taken out and the digits joined
// into the mantissa a few word operations at a time.
bool short_decimal_word(std::string_view body, bool minus, double& value) {
  namespace words = ascii_words;
  const std::size_t m = body.size();
  const std::uint64_t w = words::load(body.data(), m);
  const std::uint64_t used = m == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * m)) - 1;
  const std::uint64_t digits = words::in_range(w, '0', '9');
  const std::uint64_t points = (words::bytes_equal(w, '.') | words::bytes_equal(w, ',')) & used;
  if ((digits | points) != (used & words::kHigh) || (points & (points - 1)) != 0) return false;
  std::uint64_t joined = w;
  std::size_t count = m;
  std::size_t fraction = 0;
  if (points != 0) {
    const auto at = static_cast<std::size_t>(std::countr_zero(points)) / 8;
    const std::uint64_t before = (std::uint64_t{1} << (8 * at)) - 1;
    joined = (w & before) | ((w >> 8) & ~before);
    count = m - 1;
    fraction = m - 1 - at;
  }
  if (count == 0) return false;
  // The digits' values, the first in the lowest byte, moved up so that zeros lead.
  std::uint64_t v = (joined - words::kOnes * '0') << (8 * (8 - count));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  v = (v * 10000 + (v >> 32)) & 0x00000000FFFFFFFFULL;
  value = static_cast<double>(v) / kPowers[fraction];
  if (minus) value = -value;
  return true;
}

bool short_decimal(std::string_view s, double& value) {
  const char* p = s.data();
  const char* const end = p + s.size();
  if (p == end) return false;
  const bool minus = *p == '-';
  if (minus || *p == '+') ++p;
  if (const auto m = static_cast<std::size_t>(end - p); m >= 1 && m <= 8) {
    return short_decimal_word(std::string_view(p, m), minus, value);
  }
  const char* const first = p;
  const char* point = nullptr;
  // Wraps past 19 digits, but then the count refuses it anyway.
  std::uint64_t mantissa = 0;
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit <= 9) {
      mantissa = mantissa * 10 + digit;
    } else if ((*p == '.' || *p == ',') && point == nullptr) {
      point = p;
    } else {
      return false;
    }
  }
  const auto digits = static_cast<std::size_t>(end - first) - (point != nullptr ? 1 : 0);
  if (digits == 0 || digits > 15) return false;
  const auto fraction = point != nullptr ? static_cast<std::size_t>(end - point - 1) : 0;
  value = static_cast<double>(mantissa) / kPowers[fraction];
  if (minus) value = -value;
  return true;
}

// The text without the ASCII white space at its ends, the only white space
// number lines usually have.
std::string_view cut_ascii_white(std::string_view s) {
  // Both ends above the blank, the usual case: nothing to cut.
  const auto above_blank = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  if (!s.empty() && above_blank(s.front()) && above_blank(s.back())) return s;
  while (!s.empty() && ruvo_cfg::detail::ascii_white(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && ruvo_cfg::detail::ascii_white(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A short decimal, or a number that from_chars reads whole and finite opening
// with a digit or a point after at most one sign; no white space at its ends.
// The steps of the general path leave such a text as it is (a comma only
// becoming the point), so it skips them.
bool whole_number(std::string_view s, double& value) {
  if (short_decimal(s, value)) return true;
  const std::size_t lead = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (lead >= s.size() || !(is_digit(s[lead]) || s[lead] == '.')) return false;
  if (s[0] == '+') s.remove_prefix(1);
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc{} && ptr == s.data() + s.size() && std::isfinite(value);
}

bool is_special_word(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  return equals_ascii_nocase(s, "inf") || equals_ascii_nocase(s, "infinity") || equals_ascii_nocase(s, "nan");
}

// Whether a decimal text that from_chars found out of range lies above the
// range rather than below it: the place of its first non-zero digit, moved by
// the exponent, is far from 0 either way, so its sign decides.
bool overflows(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::int64_t place = 0;
  bool found = false;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    found = found || s[i] != '0';
    if (found) ++place;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]) && !found; ++i) {
      found = s[i] != '0';
      if (!found) --place;
    }
    while (i < s.size() && is_digit(s[i])) ++i;
  }
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Held far below the 64-bit limit; anything past it is out of range anyway.
    for (; i < s.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  return place + exponent > 0;
}

std::optional<float> strict_value(std::string_view s) {
  const bool negative = !s.empty() && s.front() == '-';
  if (is_special_word(s)) {
    std::string_view word = s;
    if (word.front() == '+' || word.front() == '-') word.remove_prefix(1);
    const float v = equals_ascii_nocase(word, "nan") ? std::numeric_limits<float>::quiet_NaN()
                                                      : std::numeric_limits<float>::infinity();
    return negative ? -v : v;
  }
  if (!is_decimal(s)) return std::nullopt;
  const std::string_view digits = s.front() == '+' ? s.substr(1) : s;
  float value = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    const float v = overflows(s) ? std::numeric_limits<float>::infinity() : 0.0F;
    return negative ? -v : v;
  }
  if (ec != std::errc{} || ptr != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> plain_f64(std::string_view text) {
  if (!is_decimal(text)) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<float> strict_f32(std::string_view text, bool comma_is_point) {
  if (!comma_is_point || text.find(',') == std::string_view::npos) return strict_value(text);
  std::string copy(text);
  for (char& c : copy) {
    if (c == ',') c = '.';
  }
  return strict_value(copy);
}

double detail::parse_f64_general(std::string_view text) {
  const std::string_view word = first_word(trim(text));
  if (word.empty()) return 0;
  const Normalised norm(word);
  std::string_view s = norm.text();
  std::size_t prefix = 0;
  while (prefix < s.size() && is_number_char(s[prefix])) ++prefix;
  s = s.substr(0, prefix);
  return is_decimal(s) ? decimal_value(s) : 0;
}

double parse_f64(std::string_view text) {
  double value = 0;
  if (short_decimal(text, value)) return value;  // the usual line, tried before anything else
  if (whole_number(cut_ascii_white(text), value)) return value;
  return detail::parse_f64_general(text);
}

float parse_f32(std::string_view text) { return to_f32(parse_f64(text)); }

std::int64_t parse_i64(std::string_view text) {
  // An id or count line is nearly always bare digits: read them directly.
  text = cut_ascii_white(text);
  if (!text.empty() && text.size() <= 18) {
    const bool minus = text[0] == '-';
    const std::string_view digits = text.substr(minus || text[0] == '+' ? 1 : 0);
    std::int64_t value = 0;
    bool all_digits = !digits.empty();
    for (const char c : digits) {
      if (!is_digit(c)) {
        all_digits = false;
        break;
      }
      value = value * 10 + (c - '0');
    }
    if (all_digits) return minus ? -value : value;
  }
  return detail::parse_i64_general(text);
}

std::int64_t detail::parse_i64_general(std::string_view text) {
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
  const double f = parse_f64_general(word);
  // 2^63 is exact as a double; anything at or beyond it does not fit.
  constexpr double limit = 9223372036854775808.0;
  if (f >= limit) return std::numeric_limits<std::int64_t>::max();
  if (f <= -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

float to_f32(double value) {
  // Converting a double beyond the float range is undefined, so round by hand
  // there: up to half a step above the largest float still rounds down to it,
  // from there on (ties go to the even neighbour, infinity) it would be infinite.
  constexpr double largest = std::numeric_limits<float>::max();
  constexpr double rounds_to_infinity = 0x1.ffffffp127;
  const double magnitude = std::fabs(value);
  if (std::isnan(value) || magnitude >= rounds_to_infinity) return 0;
  if (magnitude > largest) return static_cast<float>(std::copysign(largest, value));
  return static_cast<float>(value);
}

}  // namespace ruvo_cfg::number
