/*
 * Turns a typed session code into the protocol, hosts, port and id it carries, and judges whether
 * a text is meant as such a code. Decoding cleans the text, drops prefix and padding, packs five
 * bits per character into bytes and takes the checksum, whose leftover tag selects one of three
 * layouts. Two of these are masked and must be unmasked before their fields are read, with a key
 * stream grown from the first six bytes, which hold the scrambled id. The check for a likely code
 * goes by letters, digits and length only, so a text it accepts can still fail to decode.
 */
#include "ruvo_net/session_code.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_net/engine_constants.hpp"

namespace ruvo_net {

namespace {

constexpr std::uint64_t kMask48 = (1ULL << 48) - 1;
constexpr std::size_t kSingleBytes = 15;

// The inverse of an odd number modulo 2^64 (Newton's iteration doubles the
// correct low bits each step), and so modulo 2^48 too.
constexpr std::uint64_t inverse(std::uint64_t m) {
  // The square of an odd number is 1 modulo 8, so m itself is right in its lowest 3 bits; the
  // steps bring that to 6, 12, 24, 48 and then past 64.
  std::uint64_t x = m;
  for (int i = 0; i < 6; ++i) x *= 2 - m * x;
  return x;
}
static_assert(engine_constants::kCodeMultipliers[0] * inverse(engine_constants::kCodeMultipliers[0]) == 1);

// One character per element; a broken UTF-8 byte stands as U+FFFD on its own.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = n != 0 && i + n <= text.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      ok = (t >> 6) == 2;
      c = (c << 6) | (t & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast refuses a character written with more bytes than it needs: C0 80 would decode to 0,
    // below 0x80, and so becomes two U+FFFD, one for each byte.
    if (!ok || c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(c);
    i += n;
  }
  return out;
}

std::string utf8(char32_t c) {
  std::string out;
  ruvo_cfg::append_utf8(out, c);
  return out;
}

char32_t upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c; }

// White space, "-" and "_" removed anywhere, ASCII letters upper-cased.
std::u32string cleaned(std::string_view text) {
  // White space is removed while the text is still bytes, because white_space_at answers a length
  // in bytes. Decoding comes afterwards, so that the size of the result counts characters.
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t w = ruvo_cfg::white_space_at(text, i); w > 0) {
      i += w;
      continue;
    }
    if (text[i] != '-' && text[i] != '_') kept += text[i];
    ++i;
  }
  std::u32string out = code_points(kept);
  std::transform(out.begin(), out.end(), out.begin(), upper);
  return out;
}

// The two tables are read in pairs: valid[k] is a length without padding and written[k] the same
// code's length with it. An exact valid length wins, so a code that really ends in "A" is not cut.
// Otherwise everything past valid[k] must be a capital "A", which is why callers upper-case first.
std::optional<std::size_t> unpadded_length(std::u32string_view chars) {
  const auto valid = SessionCode::valid_lengths();
  const auto written = SessionCode::written_lengths();
  if (std::find(valid.begin(), valid.end(), chars.size()) != valid.end()) return chars.size();
  for (std::size_t k = 0; k < valid.size(); ++k) {
    if (valid[k] < chars.size() && written[k] == chars.size() &&
        std::all_of(chars.begin() + static_cast<std::ptrdiff_t>(valid[k]), chars.end(),
                    [](char32_t c) { return c == U'A'; })) {
      return valid[k];
    }
  }
  return std::nullopt;
}

std::string length_message(std::size_t count) {
  const auto written = SessionCode::written_lengths();
  std::string lengths;
  for (std::size_t k = 0; k < written.size(); ++k) {
    if (k > 0) lengths += written.size() == 2 ? " or " : ", ";
    lengths += fmt::to_string(written[k]);
  }
  return fmt::format("a session code has {} characters after RUVO- (this one has {}) - copy the whole code", lengths,
                     count);
}

ruvo_cfg::Error bad(std::string message) { return ruvo_cfg::Error(std::move(message), ruvo_cfg::ErrorKind::InvalidInput); }

// CRC-16 with polynomial 0x1021, start value 0xFFFF and the high bit first; the casts drop the bit
// shifted out.
std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : bytes) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

std::uint64_t big_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t x = 0;
  for (std::uint8_t b : bytes) x = (x << 8) | b;
  return x;
}

std::uint64_t unscrambled(std::uint64_t x) {
  const auto& multipliers = engine_constants::kCodeMultipliers;
  // Undoes the mixing steps from last to first, hence the reverse iteration. For a value below
  // 2^48, x ^= x >> 24 is its own inverse, since a second pass leaves only x >> 48, which is 0;
  // the mask keeps x in that range.
  for (auto m = multipliers.rbegin(); m != multipliers.rend(); ++m) {
    x ^= x >> 24;
    x = (x * inverse(*m)) & kMask48;
  }
  return x ^ (x >> 24);
}

HostAddress address_at(std::span<const std::uint8_t> b) { return HostAddress{{b[0], b[1], b[2], b[3]}}; }

std::uint16_t port_at(std::span<const std::uint8_t> b) { return static_cast<std::uint16_t>((b[0] << 8) | b[1]); }

}  // namespace

// A SplitMix64 generator seeded from the first six bytes, giving one mask byte per step. Bytes
// beyond a shorter input count as 0.
std::vector<std::uint8_t> code_mask(std::span<const std::uint8_t> bytes, std::size_t length) {
  std::uint64_t seed = 0;
  for (std::size_t i = 0; i < 6; ++i) seed = (seed << 8) | (i < bytes.size() ? bytes[i] : 0);
  std::uint64_t state = seed ^ engine_constants::kCodeSeed;
  std::vector<std::uint8_t> out(length);
  for (std::size_t i = 0; i < length; ++i) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The shift walks through 0, 3, 6 and so on to 21, then starts again at 0.
    out[i] = static_cast<std::uint8_t>(z >> (3 * (i % 8)));
  }
  return out;
}

// Neither cleans nor upper-cases, so the text must come in prepared, as looks_like_code does it.
std::optional<std::string> SessionCode::unpadded(std::string_view text) {
  const std::u32string chars = code_points(text);
  const auto n = unpadded_length(chars);
  if (!n) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < *n; ++i) out += utf8(chars[i]);
  return out;
}

ruvo_cfg::Result<SessionCode> SessionCode::decode(std::string_view text) {
  std::u32string chars = cleaned(text);
  // The prefix goes after the cleaning, so "ruvo-" and "RU VO" are removed alike, and only once.
  if (chars.starts_with(U"RUVO")) chars.erase(0, 4);
  const auto length = unpadded_length(chars);
  if (!length) return ruvo_cfg::fail(bad(length_message(chars.size())));
  chars.resize(*length);

  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int held = 0;
  for (char32_t c : chars) {
    // Without the 0x80 test the cast could cut a foreign character down to a valid letter: U+0141
    // would become 0x41, "A".
    const std::size_t value = c < 0x80 ? kCodeAlphabet.find(static_cast<char>(c)) : std::string_view::npos;
    if (value == std::string_view::npos) {
      if (c == U'0' || c == U'1' || c == U'I' || c == U'O') {
        return ruvo_cfg::fail(bad(fmt::format(
            "the character '{}' never appears in a session code - check the character that looks like it", utf8(c))));
      }
      return ruvo_cfg::fail(bad(fmt::format("the character '{}' is not part of a session code", utf8(c))));
    }
    // Fewer than eight bits wait between turns. Two characters make 10 bits: one byte goes out and
    // 2 bits stay. Bits left after the last character are dropped.
    bits = (bits << 5) | static_cast<std::uint32_t>(value);
    held += 5;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> held));
      bits &= (1U << held) - 1;
    }
  }

  const std::size_t n = bytes.size();
  const std::uint16_t stored = port_at(std::span(bytes).subspan(n - 2));
  // The last two bytes hold the checksum combined with a tag; taking the checksum out by xor
  // leaves the tag. A typo gives some other value, which matches no layout below.
  const std::uint16_t tag = crc16(std::span(bytes).first(n - 2)) ^ stored;
  SessionCode code;
  if (n == kSingleBytes && tag == kTagPlainSingle) {
    code.protocol = bytes[0];
    code.hosts.push_back(address_at(std::span(bytes).subspan(1, 4)));
    code.port = port_at(std::span(bytes).subspan(5, 2));
    code.id = big_endian(std::span(bytes).subspan(7, 6));
    return code;
  }
  const bool single = n == kSingleBytes && tag == kTagMaskedSingle;
  const bool multi = n > kSingleBytes && tag == kTagMaskedMulti;
  if (!single && !multi) return ruvo_cfg::fail(bad("the session code has a typo (its checksum does not match)"));

  // The id bytes in front and the two checksum bytes at the end are not masked: of 15 bytes, 6 to
  // 12 are; of 19 bytes, 6 to 16.
  const std::size_t masked = single ? 7 : n - 8;
  const auto mask = code_mask(bytes, masked);
  for (std::size_t i = 0; i < masked; ++i) bytes[6 + i] ^= mask[i];
  code.id = unscrambled(big_endian(std::span(bytes).first(6)));
  code.protocol = bytes[6];
  if (single) {
    code.hosts.push_back(address_at(std::span(bytes).subspan(7, 4)));
    code.port = port_at(std::span(bytes).subspan(11, 2));
  } else {
    code.port = port_at(std::span(bytes).subspan(7, 2));
    // Four bytes per host, up to the checksum: 19 bytes give hosts at 9 and 13.
    for (std::size_t at = 9; at + 4 <= n - 2; at += 4) code.hosts.push_back(address_at(std::span(bytes).subspan(at, 4)));
  }
  return code;
}

std::vector<HostSocket> SessionCode::addrs() const {
  std::vector<HostSocket> out;
  for (const HostAddress& ip : hosts) out.push_back(HostSocket{ip, port});
  return out;
}

bool looks_like_code(std::string_view text) {
  std::string trimmed(ruvo_cfg::trim(text));
  for (char& c : trimmed) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  if (trimmed.find_first_of(".:") != std::string::npos) return false;
  std::string rest;
  for (std::size_t i = 0; i < trimmed.size();) {
    if (const std::size_t w = ruvo_cfg::white_space_at(trimmed, i); w > 0) {
      i += w;
      continue;
    }
    if (trimmed[i] != '-' && trimmed[i] != '_') rest += trimmed[i];
    ++i;
  }
  const auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  // At least one letter is required, so a plain number is no code.
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), alnum) ||
      std::none_of(rest.begin(), rest.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return false;
  }
  if (SessionCode::unpadded(rest)) return true;
  if (rest.starts_with("RUVO") && SessionCode::unpadded(std::string_view(rest).substr(4))) return true;
  // With the written prefix and dash, eight characters are enough whatever the length: "ruvo-abcd"
  // counts, and decode can then tell the player what is wrong with it.
  return trimmed.starts_with("RUVO-") && rest.size() >= 8;
}

}  // namespace ruvo_net
