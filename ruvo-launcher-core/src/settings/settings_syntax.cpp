/*
 * Reads and prints the plain building blocks of the settings file: lines, keys, flags and numbers.
 * The number readers check the whole text first and give nothing for a malformed value, so the
 * caller picks the fallback. They skip no spaces, which leaves trimming to the caller. Printing
 * has two forms: plain decimals without an exponent, and JSON numbers whose floats keep a point or
 * an exponent.
 */
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_launcher_lib {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a decimal exponent, held far beyond any double's range.
long long exponent_value(std::string_view digits) {
  long long v = 0;
  // Capping at every digit keeps the product within range however long the exponent is:
  // "99999999999" ends as 1000000.
  for (char c : digits) v = std::min(v * 10 + (c - '0'), 1000000LL);
  return v;
}

// from_chars reports a value beyond the double range without giving one; the
// power of ten of the first non-zero digit tells an overflow from an underflow.
double out_of_range_value(std::string_view mantissa, long long exponent) {
  // Without a point, find gives npos and the minimum puts the point behind the last digit.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] == '.' || mantissa[i] == '0') continue;
    // Gives the power of ten of this digit. In "123.4" the 1 has place 3 - 0 - 1 = 2; in "0.05"
    // the 5 has place -(3 - 1) = -2.
    const long long place = i < point ? static_cast<long long>(point - i) - 1 : -static_cast<long long>(i - point);
    // Needed only for values from_chars has refused, which lie far from 1, so the sign of the sum
    // settles it: "1e400" gives infinity and "1e-400" gives 0.
    return place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return 0.0;
}

}  // namespace

// Hands out views into the original text, which must outlive them. Empty text gives one empty
// line, and text ending in a line feed gives an empty last line.
bool SettingsLines::next(std::string_view& line) {
  if (done_) return false;
  const std::size_t lf = rest_.find('\n');
  // The rest without a line feed is the last line. A carriage return at its end is kept, so
  // callers trim.
  if (lf == std::string_view::npos) {
    line = rest_;
    done_ = true;
    return true;
  }
  line = rest_.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  rest_.remove_prefix(lf + 1);
  return true;
}

// Expects a key already in lower case. An unknown key comes back as the same view, so its storage
// must outlive the result.
std::string_view current_key(std::string_view lowered_key) {
  static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"af", "anisotropy"},         {"ambient_occlusion", "ssao"},    {"fractal", "detail_textures"},
      {"lang", "language"},         {"texmemlimit", "texture_memory"}, {"navigator_opacity", "ui_opacity"},
      {"gear_buttons_hold", "momentary_gears"},
  };
  for (const auto& [old_name, name] : kAliases) {
    if (lowered_key == old_name) return name;
  }
  return lowered_key;
}

std::string setting_key(std::string_view key) {
  const std::string lowered = ascii_lower(ruvo_cfg::trim(key));
  // Copied because current_key may return a view of the local `lowered`.
  return std::string(current_key(lowered));
}

std::optional<SettingLine> setting_line(std::string_view line) {
  line = ruvo_cfg::trim(line);
  if (line.empty() || line.front() == '#' || line.front() == ';') return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // The key is an own string, while the value is still a view into the given line.
  return SettingLine{setting_key(line.substr(0, eq)), ruvo_cfg::trim(line.substr(eq + 1))};
}

// Everything not listed is false, including "2" and the empty text.
bool read_flag(std::string_view value) {
  using ruvo_cfg::equals_ascii_nocase;
  return value == "1" || equals_ascii_nocase(value, "on") || equals_ascii_nocase(value, "yes") ||
         equals_ascii_nocase(value, "true");
}

std::optional<double> read_number(std::string_view value) {
  bool negative = false;
  // The sign is taken off here because from_chars accepts no "+". A second sign, as in "+-5", then
  // fails the digit check.
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  using ruvo_cfg::equals_ascii_nocase;
  if (equals_ascii_nocase(value, "inf") || equals_ascii_nocase(value, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ascii_nocase(value, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // Check the whole grammar first: from_chars alone would also take "nan(1)",
  // hexadecimal after a sign, or stop early and leave the rest unread.
  std::size_t i = 0;
  // Counts digits on both sides of the point, so ".5" and "5." pass while "." alone does not.
  std::size_t digits = 0;
  while (i < value.size() && is_digit(value[i])) ++i, ++digits;
  if (i < value.size() && value[i] == '.') {
    ++i;
    while (i < value.size() && is_digit(value[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  long long exponent = 0;
  if (i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) exponent_negative = value[i++] == '-';
    const std::size_t start = i;
    while (i < value.size() && is_digit(value[i])) ++i;
    // An "e" needs at least one digit after it: "1e" and "1e+" are refused.
    if (i == start) return std::nullopt;
    exponent = exponent_value(value.substr(start, i - start)) * (exponent_negative ? -1 : 1);
  }
  // Refuses trailing text such as "12px".
  if (i != value.size()) return std::nullopt;

  double v = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (ec == std::errc::result_out_of_range) {
    v = out_of_range_value(value.substr(0, mantissa_end), exponent);
  } else if (ec != std::errc() || end != value.data() + value.size()) {
    return std::nullopt;
  }
  return sign * v;
}

std::optional<std::int64_t> read_integer(std::string_view value) {
  std::string_view digits = value;
  // The sign is skipped for the digit check only. A minus stays in `value`, so from_chars reads it
  // together with the digits and the smallest 64-bit number still fits.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  // A number beyond 64 bits gives nothing and is not clamped.
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> read_unsigned(std::string_view value, std::uint64_t max) {
  // A "+" is allowed, but a minus fails the digit check below, even in "-0".
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty() || !std::all_of(value.begin(), value.end(), is_digit)) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (ec != std::errc() || end != value.data() + value.size() || v > max) return std::nullopt;
  return v;
}

std::int64_t saturating_integer(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kTwo63 = 9223372036854775808.0;
  // Compared with 2^63 because the largest int64 has no exact double. Casting a value outside the
  // range would be undefined, so both ends are handled before the cast.
  if (value >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  if (value < -kTwo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(value));
}

std::string decimal_text(std::int64_t value) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, end);
}

std::string plain_number_text(double value) {
  // read_number accepts these words in any case, so they can be read back.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation of the smallest double needs about 330 characters.
  std::array<char, 400> buf{};
  // Gives the fewest digits that read back as the same double, without an exponent: 4.0 becomes
  // "4" and 1e-7 becomes "0.0000001".
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  return std::string(buf.data(), result.ptr);
}

std::string json_number_text(const nlohmann::json& number) {
  std::array<char, 40> buf{};
  // Integers are printed directly, since a detour through double would lose digits above 2^53.
  if (number.is_number_unsigned() || number.is_number_integer()) {
    const auto result = number.is_number_unsigned()
                            ? std::to_chars(buf.data(), buf.data() + buf.size(), number.get<std::uint64_t>())
                            : std::to_chars(buf.data(), buf.data() + buf.size(), number.get<std::int64_t>());
    return std::string(buf.data(), result.ptr);
  }
  const double v = number.is_number() ? number.get<double>() : std::numeric_limits<double>::quiet_NaN();
  // JSON has no infinity or NaN; a value that is not a number ends here too.
  if (!std::isfinite(v)) return "null";

  // Shortest digits and decimal exponent from the scientific form "d.ddde±x".
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
  const std::string_view sci(buf.data(), static_cast<std::size_t>(result.ptr - buf.data()));
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  const bool negative = !mantissa.empty() && mantissa.front() == '-';
  if (negative) mantissa.remove_prefix(1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  // from_chars would refuse the "+" that the scientific form writes.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  std::string out = negative ? "-" : "";
  // The number of digits before the decimal point. 150 is "1.5e+02", so the digits are "15", the
  // exponent is 2 and this is 3.
  const int before_point = exponent + 1;
  if (v == 0 || (before_point >= 1 && before_point <= 16)) {
    const std::size_t whole = v == 0 ? 1 : static_cast<std::size_t>(before_point);
    // Fills up with zeros to the point: "15" becomes "150", which is then printed as "150.0". The
    // ".0" keeps the number recognisable as a float.
    if (digits.size() < whole) digits.append(whole - digits.size(), '0');
    out += digits.substr(0, whole);
    out += '.';
    out += digits.size() > whole ? digits.substr(whole) : "0";
  } else if (before_point <= 0 && before_point > -5) {
    out += "0.";
    // For 0.00015 the exponent is -4 and before_point is -3, so three zeros come before "15". The
    // smallest power of ten written this way is 0.00001.
    out.append(static_cast<std::size_t>(-before_point), '0');
    out += digits;
  } else {
    // Very large and very small values keep one digit before the point: 1e16 is printed as "1e16"
    // and 0.0000015 as "1.5e-6".
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    std::array<char, 8> exp_buf{};
    out.append(exp_buf.data(), std::to_chars(exp_buf.data(), exp_buf.data() + exp_buf.size(), exponent).ptr);
  }
  return out;
}

}  // namespace ruvo_launcher_lib
