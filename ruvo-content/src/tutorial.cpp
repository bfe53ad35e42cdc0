/*
 * Replaces HTML character references in a text with UTF-8 characters in one pass from left to
 * right. The name between "&" and ";" is looked up in a table first and then read as a number;
 * what neither step knows is copied unchanged. Output is not scanned again, so "&amp;lt;" becomes
 * "&lt;" and not "<".
 */
#include "ruvo_content/tutorial.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "ruvo_cfg/text.hpp"

namespace ruvo_content::tutorial {

namespace {

// The references tutorials use by name.
struct Named {
  std::string_view name;
  char32_t c;
};

// Names match by exact case, which keeps "auml" and "Auml" apart. By name a dash becomes a plain
// "-", while the numeric "&#8211;" still gives a real en dash.
constexpr std::array<Named, 19> kNamed{{
    {"lt", U'<'},          {"gt", U'>'},          {"amp", U'&'},         {"quot", U'"'},
    {"apos", U'\''},       {"#39", U'\''},        {"nbsp", U' '},        {"auml", U'\u00E4'},
    {"ouml", U'\u00F6'},   {"uuml", U'\u00FC'},   {"Auml", U'\u00C4'},   {"Ouml", U'\u00D6'},
    {"Uuml", U'\u00DC'},   {"szlig", U'\u00DF'},  {"ndash", U'-'},       {"mdash", U'-'},
    {"minus", U'-'},       {"bull", U'\u2022'},   {"deg", U'\u00B0'},
}};

// The name between "&" and ";" is at most this long; a farther ";" belongs to other text.
constexpr std::size_t kLongestName = 11;

// Digits of the base, an optional leading "+", at least one digit, within 32 bits.
std::optional<std::uint32_t> number_in(std::string_view digits, unsigned base) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char ch : digits) {
    unsigned d = 0;
    if (ch >= '0' && ch <= '9') {
      d = static_cast<unsigned>(ch - '0');
    } else if (base == 16 && ch >= 'a' && ch <= 'f') {
      d = static_cast<unsigned>(ch - 'a' + 10);
    } else if (base == 16 && ch >= 'A' && ch <= 'F') {
      d = static_cast<unsigned>(ch - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + d;
    // Checked after each digit, so the 64-bit value cannot overflow however many digits follow.
    if (value > 0xFFFFFFFFULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<char32_t> character_of(std::string_view name) {
  for (const Named& n : kNamed) {
    if (n.name == name) return n.c;
  }
  if (!name.starts_with('#')) return std::nullopt;
  std::optional<std::uint32_t> number;
  // "#x2022" is read as hexadecimal and gives 8226. If that fails, the decimal attempt below fails
  // on the "x" too, and the reference stays as text.
  if (name.size() > 1 && (name[1] == 'x' || name[1] == 'X')) number = number_in(name.substr(2), 16);
  if (!number) number = number_in(name.substr(1), 10);
  // Surrogates and values above 0x10FFFF are not characters and have no valid UTF-8 form.
  if (!number || *number > 0x10FFFF || (*number >= 0xD800 && *number <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(*number);
}

}  // namespace

std::string decode_html_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t amp = text.find('&', at);
    if (amp == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, amp - at));
    // Only a bounded stretch is searched, so a text full of "&" stays one pass.
    const std::size_t semi = text.substr(amp + 1, kLongestName + 1).find(';');
    if (semi == std::string_view::npos) {
      out.push_back('&');
      at = amp + 1;
      continue;
    }
    // semi counts from just after the "&", so it is also the length of the name. In "a&lt;b", amp
    // is 1 and semi is 2, and the scan goes on at 1 + 2 + 2 = 5, the "b".
    const std::string_view name = text.substr(amp + 1, semi);
    if (const auto c = character_of(name)) {
      // A zero-width space is recognised but leaves nothing in the output.
      if (*c != 0x200B) ruvo_cfg::append_utf8(out, *c);
    } else {
      out.append(text.substr(amp, semi + 2));
    }
    at = amp + semi + 2;
  }
}

}  // namespace ruvo_content::tutorial
