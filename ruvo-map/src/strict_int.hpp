// Whole numbers the map files write as plain decimal text: an optional sign and
// digits, nothing else, within the width of the type. Shared by the tile names,
// the AI lists and the date codes, which all refuse what a lenient number takes.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo_map::detail {

enum class Sign { plus_only, plus_or_minus };

template <class T>
std::optional<T> strict_int(std::string_view s, Sign sign) {
  bool negative = false;
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
  } else if (!s.empty() && s.front() == '-' && sign == Sign::plus_or_minus) {
    negative = true;
    s.remove_prefix(1);
  }
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  T value{};
  if (negative) {
    // from_chars takes the minus itself, so the most negative value still fits.
    const std::string text = "-" + std::string(s);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
  }
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace ruvo_map::detail
