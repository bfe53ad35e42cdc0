// Eight bytes of text at a time in one 64-bit word, the first byte lowest, for
// the keyword look-ups and the scans of short names.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace ruvo_cfg::ascii_words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// Eight bytes from `p`.
constexpr std::uint64_t load8(const char* p) {
  if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < 8; ++i) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return w;
  }
  std::uint64_t w = 0;
  std::memcpy(&w, p, 8);
  return w;
}

// `n` (0 to 8) bytes from `p`; the rest of the word is zero.
constexpr std::uint64_t load(const char* p, std::size_t n) {
  const auto at = [p](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
  if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w |= at(i) << (8 * i);
    return w;
  }
  if (n == 8) return load8(p);
  // Two overlapping loads cover any shorter length without reading past the text.
  if (n >= 4) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    return static_cast<std::uint64_t>(head) | (static_cast<std::uint64_t>(tail) << (8 * (n - 4)));
  }
  if (n == 0) return 0;
  return at(0) | (at(n / 2) << (8 * (n / 2))) | (at(n - 1) << (8 * (n - 1)));
}

// The high bit of each byte of `w` from `low` to `high` (both below 0x80).
constexpr std::uint64_t in_range(std::uint64_t w, unsigned char low, unsigned char high) {
  const std::uint64_t low7 = w & ~kHigh;
  const std::uint64_t from_low = low7 + kOnes * (0x80 - low);       // high bit: `low` or above
  const std::uint64_t past_high = low7 + kOnes * (0x80 - high - 1);  // high bit: beyond `high`
  return from_low & ~past_high & ~w & kHigh;
}

// The high bit of each byte of `w` that is A-Z.
constexpr std::uint64_t capitals(std::uint64_t w) { return in_range(w, 'A', 'Z'); }

// Each byte A-Z made a-z; every other byte, 0x80 and above too, kept.
constexpr std::uint64_t lowered(std::uint64_t w) { return w | (capitals(w) >> 2); }

// The high bit of each byte of `w` that equals `c`.
constexpr std::uint64_t bytes_equal(std::uint64_t w, char c) {
  const std::uint64_t v = w ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((v & ~kHigh) + ~kHigh) | v) & kHigh;
}

// The union of `mask(w)` over words that cover the text. The last word may
// overlap the one before it, so a mask marks bytes and never counts them.
template <class Mask>
std::uint64_t mask_over(std::string_view s, Mask mask) {
  const std::size_t n = s.size();
  if (n < 8) return mask(load(s.data(), n));
  std::uint64_t acc = 0;
  for (std::size_t i = 0; i + 8 < n; i += 8) acc |= mask(load8(s.data() + i));
  return acc | mask(load8(s.data() + n - 8));
}

// Whether any byte of the text is A-Z.
inline bool has_capital(std::string_view s) { return mask_over(s, capitals) != 0; }

}  // namespace ruvo_cfg::ascii_words
