// White space as Unicode's White_Space property defines it, for every trim of
// text read from game files, and ASCII case-blind comparison of words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_cfg {

namespace detail {
constexpr bool ascii_white(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }
std::size_t non_ascii_white_space_at(std::string_view text, std::size_t at);
std::size_t non_ascii_white_space_before(std::string_view text, std::size_t end);
}  // namespace detail

// The byte length of the white-space character that starts at `at`, or 0 when
// none does (also past the end, and for bytes that are not valid UTF-8).
// Inline so that ASCII, nearly all of every game file, never leaves the caller.
inline std::size_t white_space_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return detail::ascii_white(b) ? 1 : 0;
  return detail::non_ascii_white_space_at(text, at);
}

// The byte length of the white-space character that ends just before `end`, or 0.
inline std::size_t white_space_before(std::string_view text, std::size_t end) {
  if (end == 0 || end > text.size()) return 0;
  const auto b = static_cast<unsigned char>(text[end - 1]);
  if (b < 0x80) return detail::ascii_white(b) ? 1 : 0;
  return detail::non_ascii_white_space_before(text, end);
}

// The text without white space at its start, its end, or both. Broken UTF-8 at
// an end is never white space and stays.
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

// The text with A-Z made a-z and every other byte kept.
std::string ascii_lower(std::string_view text);
// The same as `trim`, under the name some callers use.
inline std::string_view trim_white_space(std::string_view text) { return trim(text); }

// The text up to its first white-space character.
std::string_view first_word(std::string_view text);
// The words between runs of white space, in order; views into `text`.
std::vector<std::string_view> split_words(std::string_view text);

namespace detail {
bool same_size_equal_ascii_nocase(std::string_view a, std::string_view b);
}  // namespace detail

// Equal when they differ only in the case of ASCII letters. Inline so that the
// usual answer, texts of different lengths, costs the caller one comparison.
inline bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && detail::same_size_equal_ascii_nocase(a, b);
}

}  // namespace ruvo_cfg
