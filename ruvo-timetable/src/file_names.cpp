/*
 * Cuts names, stems and extensions out of path bytes and turns them into text or comparison keys.
 * The stem and the extension are both split at the dot that one shared helper finds, so they
 * cannot disagree about where a name ends. Text results replace bytes that are not UTF-8, while
 * the extension key rejects them. The functions keep no state and can be called in any order.
 */
#include "file_names.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_timetable::detail {

namespace fs = std::filesystem;

namespace {

std::string lossy_utf8(std::string_view bytes) {
  return ruvo_cfg::codepage::decode_as(ruvo_cfg::CodePage::Utf8, bytes);
}

// Where the extension's dot is, or npos: never at the start of the name.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

}  // namespace

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

std::string_view file_name(std::string_view native) {
  const std::size_t slash = native.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? native : native.substr(slash + 1);
  if (name == "." || name == "..") return {};
  return name;
}

// Without an extension the length is npos and the whole name is kept; "a.b.ttl" gives "a.b".
std::string stem_text(std::string_view name) { return lossy_utf8(name.substr(0, extension_dot(name))); }

std::string extension_key(std::string_view name) {
  const std::size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return {};
  // A name ending in a dot leaves nothing here and yields the same empty key as a name without an
  // extension.
  const std::string_view bare = name.substr(dot + 1);
  // ASCII, as nearly every extension is, is UTF-8 as it stands: only other bytes need decoding to tell.
  const bool ascii = std::all_of(bare.begin(), bare.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Decoding replaces invalid bytes, so a text that comes back changed was not UTF-8.
  if (!ascii && lossy_utf8(bare) != bare) return {};
  return ruvo_cfg::ascii_lower(bare);
}

std::string unicode_upper(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale keeps the result independent of the machine's language. Upper-casing can
  // lengthen a text ("ß" becomes "SS"), so the result is built anew.
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace ruvo_timetable::detail
