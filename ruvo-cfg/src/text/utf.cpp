#include "text/utf.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace ruvo_cfg::utf {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t load8(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Index of the first byte with its high bit set in a word that has one.
std::size_t first_high(std::uint64_t word) {
  const std::uint64_t high = word & kHighBits;
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(high)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(high)) / 8;
  }
}

// Position of the first byte >= 0x80 at or after `i`, or `n`.
std::size_t skip_ascii(const unsigned char* p, std::size_t i, std::size_t n) {
  for (; i + 32 <= n; i += 32) {
    if (((load8(p + i) | load8(p + i + 8) | load8(p + i + 16) | load8(p + i + 24)) & kHighBits) != 0) break;
  }
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t w = load8(p + i);
    if ((w & kHighBits) != 0) return i + first_high(w);
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

struct Scan {
  std::size_t length;  // the whole sequence when valid, else the maximal invalid subpart (>= 1)
  bool valid;
};

// One sequence starting at a byte >= 0x80. The allowed range of the first
// continuation byte excludes overlong forms, surrogates and values past U+10FFFF.
Scan scan_sequence(const unsigned char* p, std::size_t avail) {
  const unsigned lead = p[0];
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  std::size_t need = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (k >= avail || p[k] < lo || p[k] > hi) return {k, false};
    lo = 0x80;
    hi = 0xBF;
  }
  return {k, true};
}

// Validation as a state machine whose states are bit offsets: the row of a
// byte holds, at each state's offset, the state that byte leads to, so a step
// is one load and one shift with no branch. The first continuation byte after
// E0, ED, F0 and F4 has its own narrower range (no overlong forms, no
// surrogates, nothing past U+10FFFF).
enum : std::uint64_t {
  kAccept = 0,
  kReject = 6,
  kNeed1 = 12,
  kNeed2 = 18,
  kNeed3 = 24,
  kAfterE0 = 30,  // A0..BF, then one more
  kAfterED = 36,  // 80..9F, then one more
  kAfterF0 = 42,  // 90..BF, then two more
  kAfterF4 = 48,  // 80..8F, then two more
};

constexpr std::array<std::uint64_t, 256> make_utf8_rows() {
  std::array<std::uint64_t, 256> rows{};
  auto to = [](std::uint64_t from, std::uint64_t next) { return next << from; };
  for (unsigned b = 0; b < 256; ++b) {
    std::uint64_t r = 0;
    for (std::uint64_t s = kAccept; s <= kAfterF4; s += 6) r |= to(s, kReject);
    auto set = [&](std::uint64_t from, std::uint64_t next) { r = (r & ~to(from, 63)) | to(from, next); };
    if (b < 0x80) {
      set(kAccept, kAccept);
    } else if (b < 0xC0) {
      set(kNeed1, kAccept);
      set(kNeed2, kNeed1);
      set(kNeed3, kNeed2);
      if (b >= 0xA0) set(kAfterE0, kNeed1);
      if (b < 0xA0) set(kAfterED, kNeed1);
      if (b >= 0x90) set(kAfterF0, kNeed2);
      if (b < 0x90) set(kAfterF4, kNeed2);
    } else if (b >= 0xC2 && b <= 0xDF) {
      set(kAccept, kNeed1);
    } else if (b >= 0xE0 && b <= 0xEF) {
      set(kAccept, b == 0xE0 ? kAfterE0 : b == 0xED ? kAfterED : kNeed2);
    } else if (b >= 0xF0 && b <= 0xF4) {
      set(kAccept, b == 0xF0 ? kAfterF0 : b == 0xF4 ? kAfterF4 : kNeed3);
    }
    rows[b] = r;
  }
  return rows;
}

constexpr std::array<std::uint64_t, 256> kUtf8Rows = make_utf8_rows();

const unsigned char* ubytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::size_t ascii_prefix(std::string_view bytes) { return skip_ascii(ubytes(bytes), 0, bytes.size()); }

bool is_valid_utf8(std::string_view bytes) {
  const unsigned char* p = ubytes(bytes);
  const std::size_t n = bytes.size();
  std::uint64_t state = kAccept;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (state == kAccept && (load8(p + i) & kHighBits) == 0) continue;
    for (std::size_t j = i; j < i + 8; ++j) state = (kUtf8Rows[p[j]] >> state) & 63;
    if (state == kReject) return false;
  }
  for (; i < n; ++i) state = (kUtf8Rows[p[i]] >> state) & 63;
  return state == kAccept;
}

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const unsigned char* p = ubytes(text) + pos;
  if (p[0] < 0x80) {
    ++pos;
    return p[0];
  }
  const Scan s = scan_sequence(p, text.size() - pos);
  if (!s.valid) return std::nullopt;
  char32_t cp = p[0] & (s.length == 2 ? 0x1F : s.length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < s.length; ++k) cp = (cp << 6) | (p[k] & 0x3F);
  pos += s.length;
  return cp;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  const unsigned char* p = ubytes(bytes);
  const std::size_t n = bytes.size();
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run_end = skip_ascii(p, i, n);
    out.append(bytes.data() + i, run_end - i);
    i = run_end;
    if (i >= n) break;
    const Scan s = scan_sequence(p + i, n - i);
    if (s.valid) {
      out.append(bytes.data() + i, s.length);
    } else {
      out.append(kReplacement);
    }
    i += s.length;
  }
  return out;
}

std::string decode_utf16le(std::string_view bytes) {
  const unsigned char* p = ubytes(bytes);
  const std::size_t n = bytes.size();
  std::string out;
  out.reserve(n);
  char32_t lead = 0;
  std::size_t i = 0;
  for (; i + 1 < n; i += 2) {
    const char32_t unit = static_cast<char32_t>(p[i]) | (static_cast<char32_t>(p[i + 1]) << 8);
    if (lead != 0) {
      const char32_t held = lead;
      lead = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((held - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      out.append(kReplacement);  // the held unit was unpaired; this one is read afresh
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out.append(kReplacement);
    } else {
      append_utf8(out, unit);
    }
  }
  // An unpaired lead surrogate and a lone last byte together make one error at the end.
  if (lead != 0 || i < n) out.append(kReplacement);
  return out;
}

}  // namespace ruvo_cfg::utf

namespace ruvo_cfg {

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    const char b[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

}  // namespace ruvo_cfg
