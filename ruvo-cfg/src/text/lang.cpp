/*
 * Maps a language as a user or file may write it (three-letter code, ISO code, English or native
 * name) to one row of a fixed table. Both public functions go through language_of, which trims and
 * lower-cases the text and then scans the rows from the top; they differ only in the column they
 * return. Text that matches nothing, empty text included, falls back to the first row, English.
 * The returned views point at string literals, so they stay valid for the whole run.
 */
#include "ruvo_cfg/lang.hpp"

#include <algorithm>
#include <string>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_cfg::lang {

namespace {

struct Language {
  std::string_view game;
  // This and `names` must be in lower case: they are compared byte for byte with a lowered key.
  std::string_view iso;
  std::string_view names;  // besides the ISO code, separated by "|"
};

// Order matters: the first row that accepts a spelling wins.
constexpr Language kLanguages[] = {
    {"ENG", "en", "english"},
    {"DEU", "de", "ger|german|deutsch"},
    {"FRA", "fr", "fre|french|francais|fran\u00e7ais"},
    {"RUS", "ru", "russian|\u0440\u0443\u0441\u0441\u043a\u0438\u0439"},
    {"SRP", "sr", "srp|sr-latn|sr_latn|serbian|serbian latin|srpski"},
    {"UKR", "uk", "ua|ukrainian|\u0443\u043a\u0440\u0430\u0457\u043d\u0441\u044c\u043a\u0430"},
    {"BEL", "be", "by|belarusian|\u0431\u0435\u043b\u0430\u0440\u0443\u0441\u043a\u0430\u044f"},
    {"KAZ", "kk", "kz|kazakh|\u049b\u0430\u0437\u0430\u049b\u0448\u0430"},
    {"POL", "pl", "polish|polski"},
    {"CZE", "cs", "cz|czech|\u010de\u0161tina|ces"},
    {"HUN", "hu", "hungarian|magyar"},
    {"ESP", "es", "spa|spanish|espa\u00f1ol"},
    {"CAT", "ca", "cat|ca-es|ca-ad|catalan|catal\u00e0|catala"},
    {"PTB", "pt", "br|pt-br|por|portuguese|portugu\u00eas"},
    {"PTP", "pt-pt",
     "pt_pt|pt-portugal|portuguese-portugal|portugu\u00eas (portugal)|portugu\u00eas de portugal"},
    {"ITA", "it", "italian|italiano"},
    {"NLD", "nl", "dutch|nederlands"},
    {"SWE", "sv", "se|sv-se|sv-fi|swedish|svenska"},
    {"TUR", "tr", "turkish|t\u00fcrk\u00e7e"},
    {"JPN", "ja", "jp|japanese|\u65e5\u672c\u8a9e"},
    {"ZHT", "zh-tw",
     "zh-hant|zh-hk|zh-mo|cht|traditional chinese|\u7e41\u9ad4\u4e2d\u6587|\u7e41\u4f53\u4e2d\u6587"},
    {"KOR", "ko", "kr|korean|\ud55c\uad6d\uc5b4"},
    {"THA", "th", "thai|\u0e44\u0e17\u0e22"},
    {"VIE", "vi", "vietnamese|ti\u1ebfng vi\u1ec7t"},
    {"IND", "id", "indonesian|bahasa indonesia"},
    {"MSA", "ms", "malay|bahasa melayu"},
    {"TGL", "tl", "fil|filipino|tagalog"},
    {"CHS", "zh",
     "zh-cn|zh-sg|zh-hans|zhs|chs|cn|chinese|simplified chinese|"
     "\u7b80\u4f53\u4e2d\u6587|\u7c21\u9ad4\u4e2d\u6587|\u4e2d\u6587"},
    {"HIN", "hi", "hindi|\u0939\u093f\u0928\u094d\u0926\u0940"},
    {"KAT", "ka", "kat|geo|ka-ge|georgian|\u10e5\u10d0\u10e0\u10d7\u10e3\u10da\u10d8"},
};

// Full Unicode lower case, so that names written in capitals in any script match.
std::string lowered(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

const Language& language_of(std::string_view text) {
  const std::string_view trimmed = trim(text);
  // Far longer than any accepted name even after lower-casing shrinks it.
  if (trimmed.size() > 256) return kLanguages[0];
  const std::string key = lowered(trimmed);
  for (const Language& row : kLanguages) {
    // The key is lower case by now and `game` is in capitals, hence the case-blind comparison.
    if (equals_ascii_nocase(key, row.game) || key == row.iso) return row;
    for (std::string_view names = row.names; !names.empty();) {
      // The last name has no bar after it, so `bar` becomes the length of the rest; the clamp
      // below then empties `names` and ends the loop.
      const std::size_t bar = std::min(names.find('|'), names.size());
      if (names.substr(0, bar) == key) return row;
      names.remove_prefix(std::min(bar + 1, names.size()));
    }
  }
  return kLanguages[0];
}

}  // namespace

std::string_view language_code(std::string_view text) { return language_of(text).game; }

// Empty for English, and so for unrecognised text too: "pt-BR" gives "pt", "klingon" gives "".
std::string_view language_iso(std::string_view text) {
  const std::string_view iso = language_of(text).iso;
  return iso == "en" ? std::string_view() : iso;
}

}  // namespace ruvo_cfg::lang
