#include "ruvo_cfg/white_space.hpp"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "ruvo_cfg/ascii_words.hpp"

namespace ruvo_cfg {

namespace {

// The code point of the UTF-8 sequence at `p`, reading at most `avail` bytes;
// its byte length goes to `len`. Negative for a malformed or cut sequence.
int decode_one(const char* p, std::size_t avail, std::size_t& len) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(p);
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(avail < 4 ? avail : 4);
  UChar32 c = 0;
  U8_NEXT(s, i, n, c);
  len = static_cast<std::size_t>(i);
  return c;
}

}  // namespace

std::size_t detail::non_ascii_white_space_at(std::string_view text, std::size_t at) {
  std::size_t len = 0;
  const int c = decode_one(text.data() + at, text.size() - at, len);
  return c >= 0 && u_isUWhiteSpace(c) ? len : 0;
}

std::size_t detail::non_ascii_white_space_before(std::string_view text, std::size_t end) {
  // Step back over at most three continuation bytes to where the sequence starts;
  // it counts only when it ends exactly at `end`.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t len = 0;
  const int c = decode_one(text.data() + start, end - start, len);
  return c >= 0 && start + len == end && u_isUWhiteSpace(c) ? len : 0;
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (const std::size_t n = white_space_at(text, i)) i += n;
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (const std::size_t n = white_space_before(text, end)) end -= n;
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string_view first_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && white_space_at(text, i) == 0) ++i;
  return text.substr(0, i);
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (const std::size_t w = white_space_at(text, i)) {
      i += w;
      continue;
    }
    const std::size_t from = i;
    while (i < text.size() && white_space_at(text, i) == 0) ++i;
    words.push_back(text.substr(from, i - from));
  }
  return words;
}

bool detail::same_size_equal_ascii_nocase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n >= 8) {
    // Eight bytes at a time with their capitals lowered, the last word
    // overlapping the one before it.
    const auto same = [&](std::size_t i) {
      return ascii_words::lowered(ascii_words::load8(a.data() + i)) == ascii_words::lowered(ascii_words::load8(b.data() + i));
    };
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (!same(i)) return false;
    }
    return same(n - 8);
  }
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < n; ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace ruvo_cfg
