// The value readers of the transport documents. Numbers go through
// std::from_chars, never the C library, whose decimal point follows the
// locale the window sets.
#include <charconv>
#include <cmath>
#include <string>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_transit/doc.hpp"
#include "words.hpp"

namespace ruvo_transit {

namespace detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the plain decimal syntax ends in `text`, and the power of ten of its
// first significant digit (only meaningful for a non-zero number): enough to
// tell an underflow from an overflow when from_chars reports either as out of
// range. Answers false when the whole text is not in that syntax.
bool decimal_shape(std::string_view text, long& magnitude) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  long point = 0;        // digits before the point
  long first = -1;       // index of the first non-zero digit among all digits
  long digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++digits, ++point) {
    if (first < 0 && text[i] != '0') first = digits;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i, ++digits) {
      if (first < 0 && text[i] != '0') first = digits;
    }
  }
  if (digits == 0) return false;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t start = i;
    // Held far past any float's range, so the sum below cannot overflow.
    for (; i < text.size() && is_digit(text[i]); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 100000L);
    if (i == start) return false;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return false;
  magnitude = (first < 0 ? 0 : point - first - 1) + exponent;
  return true;
}

template <class T>
std::optional<T> decimal(std::string_view text) {
  long magnitude = 0;
  if (!decimal_shape(text, magnitude)) return std::nullopt;
  // from_chars takes no "+", and the shape check already refused "+-".
  if (text.front() == '+') text.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (magnitude >= 0) return std::nullopt;
    return text.front() == '-' ? -T(0) : T(0);
  }
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<float> decimal_f32(std::string_view text) { return decimal<float>(text); }
std::optional<double> decimal_f64(std::string_view text) { return decimal<double>(text); }

std::optional<Point> exactly_three(std::string_view text) {
  Point p{};
  std::size_t n = 0;
  for_each_word(text, [&](std::string_view word) {
    if (n > 3) return;  // already too many; the count is all that matters now
    if (auto v = decimal_f64(word)) {
      if (n < 3) p[n] = *v;
      ++n;
    }
  });
  return n == 3 ? std::optional<Point>(p) : std::nullopt;
}

}  // namespace detail

namespace doc {

namespace {

// A conversion of units may leave the float range; such a value is not a length or a speed.
std::optional<float> finite(float value) { return std::isfinite(value) ? std::optional<float>(value) : std::nullopt; }

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == ',' || c == '.' || c == '+' || c == '-'; }

}  // namespace

std::optional<float> num(std::string_view text) {
  std::string dotted(text);
  for (char& c : dotted) {
    if (c == ',') c = '.';
  }
  return detail::decimal_f32(dotted);
}

std::optional<NumberAndUnit> number_and_unit(std::string_view text) {
  text = detail::trim(text);
  std::size_t run = 0;
  while (run < text.size() && is_number_char(text[run])) ++run;
  const auto number = num(text.substr(0, run));
  if (!number) return std::nullopt;
  return NumberAndUnit{*number, detail::trimmed_lower(text.substr(run))};
}

std::optional<float> parse_speed(std::string_view text) {
  const auto v = number_and_unit(text);
  if (!v) return std::nullopt;
  const std::string& u = v->unit;
  if (u.empty() || u == "km/h" || u == "kmh" || u == "kph") return finite(v->number / 3.6F);
  if (u == "m/s") return v->number;
  if (u == "mph") return finite(v->number * 0.44704F);
  return std::nullopt;
}

std::optional<float> parse_length(std::string_view text) {
  const auto v = number_and_unit(text);
  if (!v) return std::nullopt;
  const std::string& u = v->unit;
  if (u.empty() || u == "m") return v->number;
  if (u == "km") return finite(v->number * 1000.0F);
  if (u == "cm") return v->number / 100.0F;
  if (u == "mm") return v->number / 1000.0F;
  return std::nullopt;
}

std::optional<float> parse_duration(std::string_view text) {
  const auto v = number_and_unit(text);
  if (!v) return std::nullopt;
  const std::string& u = v->unit;
  if (u.empty() || u == "s" || u == "sec") return v->number;
  if (u == "m" || u == "min") return finite(v->number * 60.0F);
  if (u == "h") return finite(v->number * 3600.0F);
  return std::nullopt;
}

std::optional<float> parse_clock(std::string_view text) {
  text = detail::trim(text);
  float part[3] = {0, 0, 0};
  std::size_t parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    if (parts == 3) return std::nullopt;
    const std::string_view piece = text.substr(start, colon == std::string_view::npos ? colon : colon - start);
    const auto v = detail::decimal_f32(detail::trim(piece));
    if (!v) return std::nullopt;
    part[parts++] = *v;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts < 2) return std::nullopt;
  const auto [hours, minutes, seconds] = part;
  if (hours < 0 || minutes < 0 || minutes >= 60 || seconds < 0 || seconds >= 60) return std::nullopt;
  return finite(hours * 3600.0F + minutes * 60.0F + seconds);
}

std::optional<bool> flag(std::string_view text) {
  const std::string t = detail::trimmed_lower(text);
  if (t == "1" || t == "on" || t == "yes" || t == "true") return true;
  if (t == "0" || t == "no" || t == "off" || t == "false") return false;
  return std::nullopt;
}

std::vector<std::string> split_list(std::string_view text, bool keep_spaces) {
  std::vector<std::string> out;
  std::size_t start = 0;
  std::size_t i = 0;
  const auto take = [&](std::size_t end) {
    const std::string_view piece = detail::trim(text.substr(start, end - start));
    if (!piece.empty()) out.emplace_back(piece);
  };
  while (i < text.size()) {
    std::size_t cut = text[i] == ',' || text[i] == ';' ? 1 : 0;
    if (cut == 0 && !keep_spaces) cut = ruvo_cfg::white_space_at(text, i);
    if (cut == 0) {
      ++i;
      continue;
    }
    take(i);
    i += cut;
    start = i;
  }
  take(text.size());
  return out;
}

std::optional<Point> Block::vec3(std::string_view key) const {
  const auto v = get(key);
  if (!v) return std::nullopt;
  Point p{};
  std::size_t n = 0;
  detail::for_each_word(*v, [&](std::string_view word) {
    if (n == 3) return;
    if (auto d = detail::decimal_f64(word)) p[n++] = *d;
  });
  if (n < 3) return std::nullopt;
  return p;
}

}  // namespace doc
}  // namespace ruvo_transit
