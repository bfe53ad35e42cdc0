/*
 * Folds a name to a comparison key that ignores case and Unicode composition, so "É" and "E" plus
 * U+0301 both give "é".
 */
#include "ruvo_cfg/name_key.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "text/utf.hpp"

namespace ruvo_cfg {

std::string name_key(std::string_view name) {
  // ASCII is already NFC, so skipping ICU yields the same key.
  if (utf::is_ascii(name)) {
    std::string key(name);
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
  }
  const std::string text = utf::decode_utf8_lossy(name);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString composed = nfc->normalize(u, status);
    if (U_SUCCESS(status)) u = std::move(composed);
  }
  // Root locale, because Turkish rules would turn "I" into dotless "ı", unlike the ASCII branch.
  u.toLower(icu::Locale::getRoot());
  std::string key;
  u.toUTF8String(key);
  return key;
}

}  // namespace ruvo_cfg
