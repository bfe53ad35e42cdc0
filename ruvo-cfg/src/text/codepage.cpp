#include "ruvo_cfg/codepage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/codepage_tables.hpp"
#include "text/utf.hpp"

namespace ruvo_cfg::codepage {

namespace {

// Byte classes of the detection rules, one table so that a single pass
// gathers every count.
enum : std::uint16_t {
  kCyrillic = 1 << 0,         // 0xA8, 0xB8, 0xC0 and up
  kLetter = 1 << 1,           // ASCII letters, 0xC0 and up
  kCe1Before = 1 << 2,        // first Central European test, followed by a letter
  kCe1Between = 1 << 3,       // first Central European test, between two letters
  kCe2Before = 1 << 4,        // second test, followed by a letter
  kCe2Between = 1 << 5,       // second test, between two letters
  kNordic = 1 << 6,           // å, æ and their capitals: evidence against the second test
  kCe3Before = 1 << 7,        // third test, followed by a letter
  kCe3Between = 1 << 8,       // third test, between two letters
  kCaronPair = 1 << 9,        // Š š Ž ž in windows-1252, other letters in windows-1250
  kWesternAccent = 1 << 10,   // accented letters windows-1250 does not have at those bytes
};

constexpr std::array<std::uint16_t, 256> make_classes() {
  std::array<std::uint16_t, 256> c{};
  for (unsigned b = 'A'; b <= 'Z'; ++b) c[b] |= kLetter;
  for (unsigned b = 'a'; b <= 'z'; ++b) c[b] |= kLetter;
  for (unsigned b = 0xC0; b <= 0xFF; ++b) c[b] |= kLetter | kCyrillic;
  c[0xA8] |= kCyrillic;
  c[0xB8] |= kCyrillic;
  for (unsigned b : {0x8C, 0x8F, 0xA3, 0xA5, 0xAF}) c[b] |= kCe1Before;
  for (unsigned b : {0x9C, 0x9F, 0xB3, 0xB9}) c[b] |= kCe1Between;
  for (unsigned b : {0x8D, 0xBC, 0xCC, 0xD2, 0xD8, 0xD9}) c[b] |= kCe2Before;
  for (unsigned b : {0x9D, 0xBE, 0xBF, 0xEC, 0xF2, 0xF8, 0xF9}) c[b] |= kCe2Between;
  for (unsigned b : {0xC5, 0xC6, 0xE5, 0xE6}) c[b] |= kNordic;
  for (unsigned b : {0xC6, 0xC8, 0xD0}) c[b] |= kCe3Before;
  for (unsigned b : {0xE6, 0xE8, 0xF0}) c[b] |= kCe3Between;
  for (unsigned b : {0x8A, 0x8E, 0x9A, 0x9E}) c[b] |= kCaronPair;
  for (unsigned lo : {0xC0u, 0xE0u}) {
    for (unsigned b = lo; b <= lo + 0x1D; ++b) {
      const unsigned k = b - lo;
      if (k == 0x06 || k == 0x08 || k == 0x10 || k == 0x17) continue;
      c[b] |= kWesternAccent;
    }
  }
  c[0xFF] |= kWesternAccent;
  return c;
}

constexpr std::array<std::uint16_t, 256> kClasses = make_classes();

// Eight bytes with the first one lowest.
std::uint64_t load_le(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

struct Counts {
  std::size_t cyrillic = 0;  // all Cyrillic-class bytes
  std::size_t run_sum = 0;   // bytes in runs of at least 3 Cyrillic-class bytes
  std::size_t ce1 = 0;
  std::size_t ce2 = 0;
  std::size_t nordic = 0;
  std::size_t ce3 = 0;
  unsigned caron_pair = 0;
  unsigned western_accent = 0;
};

// Every count of the rules in one pass. Only bytes from 0x80 upward are
// counted, and ASCII bytes matter only as their neighbours and as run breakers,
// so the pass visits just the high bytes of each eight-byte word; the counting
// itself has no branches, as the high bytes of European text are too irregular
// to predict.
Counts count_classes(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  Counts c;
  std::size_t run = 0;
  std::size_t last_cyrillic = static_cast<std::size_t>(-2);  // position of the last Cyrillic-class byte
  auto letter = [&](std::size_t i) -> unsigned { return (kClasses[p[i]] >> 1) & 1; };
  auto high_byte = [&](std::size_t q) {
    const unsigned k = kClasses[p[q]];
    const unsigned cyrillic = k & kCyrillic;
    run = (run * (q == last_cyrillic + 1) + 1) * cyrillic;
    last_cyrillic = cyrillic != 0 ? q : last_cyrillic;
    c.run_sum += (run >= 3) + 2 * (run == 3);  // 3 when a run reaches three bytes, then 1 per byte
    c.cyrillic += cyrillic;
    const unsigned next = q + 1 < n ? letter(q + 1) : 0;
    const unsigned between = next & (q > 0 ? letter(q - 1) : 0);
    c.ce1 += ((k >> 2) & next) | ((k >> 3) & between);
    c.ce2 += ((k >> 4) & next) | ((k >> 5) & between);
    c.nordic += (k >> 6) & 1;
    c.ce3 += ((k >> 7) & next) | ((k >> 8) & between);
    c.caron_pair |= (k >> 9) & 1;
    c.western_accent |= (k >> 10) & 1;
  };
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t high = load_le(p + i) & 0x8080808080808080ULL;
    while (high != 0) {
      high_byte(i + static_cast<std::size_t>(std::countr_zero(high)) / 8);  // in order: runs need it
      high &= high - 1;
    }
  }
  for (; i < n; ++i) {
    if (p[i] >= 0x80) high_byte(i);
  }
  return c;
}

CodePage detect_non_ascii(std::string_view bytes) {
  if (utf::is_valid_utf8(bytes)) return CodePage::Utf8;
  const Counts c = count_classes(bytes);
  if (c.run_sum >= 3 && 2 * c.run_sum >= c.cyrillic) return CodePage::Windows1251;
  if (c.ce1 >= 2) return CodePage::Windows1250;
  if (c.ce2 >= 2 && c.ce2 > c.nordic) return CodePage::Windows1250;
  if (c.ce3 == 0) return CodePage::Windows1252;
  if (c.caron_pair == 0) return CodePage::Windows1252;
  if (c.western_accent != 0) return CodePage::Windows1252;
  return CodePage::Windows1250;
}

std::string decode_single(const tables::Utf8Bytes& utf8, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) total += utf8[p[i]] >> 24;
  // Every character is stored as a whole word, the slack keeps the last store
  // inside; a store per byte without a branch beats copying ASCII runs apart.
  std::string out(total + 3, '\0');
  char* o = out.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t packed = utf8[p[i]];
    const char ch[4] = {static_cast<char>(packed & 0xFF), static_cast<char>((packed >> 8) & 0xFF),
                        static_cast<char>((packed >> 16) & 0xFF), 0};
    std::memcpy(o, ch, 4);
    o += packed >> 24;
  }
  out.resize(total);
  return out;
}

// A single-byte table turned round: its upper-half characters in ascending
// order, each with the lowest byte that holds it, so that encoding a character
// is one binary search over 128 entries.
struct Inverse {
  std::array<char32_t, 128> chars{};
  std::array<unsigned char, 128> bytes{};
  std::size_t size = 0;

  explicit Inverse(const Single& table) {
    std::array<unsigned char, 128> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<unsigned char>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned char a, unsigned char b) { return table.upper[a] < table.upper[b]; });
    for (const unsigned char i : order) {
      const char32_t ch = table.upper[i];
      if (size > 0 && chars[size - 1] == ch) continue;  // the lower byte came first
      chars[size] = ch;
      bytes[size] = static_cast<unsigned char>(0x80 + i);
      ++size;
    }
  }

  std::optional<char> find(char32_t ch) const {
    const auto end = chars.begin() + static_cast<std::ptrdiff_t>(size);
    const auto at = std::lower_bound(chars.begin(), end, ch);
    if (at == end || *at != ch) return std::nullopt;
    return static_cast<char>(bytes[static_cast<std::size_t>(at - chars.begin())]);
  }
};

const Inverse& inverse_of(CodePage page) {
  static const Inverse w1250(tables::kWindows1250);
  static const Inverse w1251(tables::kWindows1251);
  static const Inverse w1252(tables::kWindows1252);
  switch (page) {
    case CodePage::Windows1250: return w1250;
    case CodePage::Windows1251: return w1251;
    default: return w1252;
  }
}

Error not_utf8(std::size_t at) {
  return Error(fmt::format("the text is not UTF-8 at byte {}", at), ErrorKind::InvalidData);
}

}  // namespace

std::string_view name(CodePage page) {
  switch (page) {
    case CodePage::Utf8: return "UTF-8";
    case CodePage::Windows1250: return "windows-1250";
    case CodePage::Windows1251: return "windows-1251";
    case CodePage::Windows1252: return "windows-1252";
  }
  return "UTF-8";
}

Result<std::string> encode(CodePage page, std::string_view text) {
  std::size_t pos = utf::ascii_prefix(text);
  if (page == CodePage::Utf8) {
    while (pos < text.size()) {
      if (!utf::next_code_point(text, pos)) return fail(not_utf8(pos));
    }
    return std::string(text);
  }
  const Inverse& inverse = inverse_of(page);
  std::string out(text.substr(0, pos));
  out.reserve(text.size());
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    const std::size_t at = pos;
    const std::optional<char32_t> ch = utf::next_code_point(text, pos);
    if (!ch) return fail(not_utf8(at));
    const std::optional<char> byte = inverse.find(*ch);
    if (!byte) {
      return fail(fmt::format("U+{:04X} at byte {} has no encoding in {}", static_cast<std::uint32_t>(*ch), at,
                              name(page)),
                  ErrorKind::InvalidData);
    }
    out.push_back(*byte);
  }
  return out;
}

CodePage detect(std::string_view bytes) {
  if (utf::is_ascii(bytes)) return CodePage::Windows1252;
  return detect_non_ascii(bytes);
}

std::string decode(std::string_view bytes) {
  if (utf::is_ascii(bytes)) return std::string(bytes);
  const CodePage page = detect_non_ascii(bytes);
  if (page == CodePage::Utf8) return std::string(bytes);  // already checked to be valid
  return decode_as(page, bytes);
}

std::string decode_as(CodePage page, std::string_view bytes) {
  switch (page) {
    case CodePage::Windows1250: return decode_single(tables::kUtf8Windows1250, bytes);
    case CodePage::Windows1251: return decode_single(tables::kUtf8Windows1251, bytes);
    case CodePage::Windows1252: return decode_single(tables::kUtf8Windows1252, bytes);
    case CodePage::Utf8: break;
  }
  return utf::decode_utf8_lossy(bytes);
}

std::string Single::decode(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    utf::append_utf8(out, b < 0x80 ? char32_t{b} : upper[b - 0x80]);
  }
  return out;
}

std::optional<std::string> Single::encode(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> cp = utf::next_code_point(text, pos);
    if (!cp) return std::nullopt;
    if (*cp < 0x80) {
      out.push_back(static_cast<char>(*cp));
      continue;
    }
    std::size_t at = 0;
    while (at < upper.size() && upper[at] != *cp) ++at;
    if (at == upper.size()) return std::nullopt;
    out.push_back(static_cast<char>(0x80 + at));
  }
  return out;
}

}  // namespace ruvo_cfg::codepage
