#include "file_names.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_timetable::detail {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) {
  return ruvo_cfg::codepage::decode_as(ruvo_cfg::CodePage::Utf8, path.native());
}

bool has_file_name(const fs::path& path) {
  const fs::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

std::string stem_text(const fs::path& path) {
  if (!has_file_name(path)) return {};
  return path_text(path.stem());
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
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string extension_key(const fs::path& path) {
  if (!has_file_name(path)) return {};
  const std::string ext = path.extension().native();
  if (ext.size() < 2) return {};  // none, or a bare trailing dot
  const std::string_view bare = std::string_view(ext).substr(1);
  if (ruvo_cfg::codepage::decode_as(ruvo_cfg::CodePage::Utf8, bare) != bare) return {};
  return ruvo_cfg::ascii_lower(bare);
}

}  // namespace ruvo_timetable::detail
