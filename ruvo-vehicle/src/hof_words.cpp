/*
 * Splits names into Unicode words and compares stops and places by them. stop_words and
 * place_words both start from pieces_of; the first keeps words of two characters and more, the
 * second only words long and specific enough to tell places apart. closest_name scores candidates
 * by the place words they share with the wanted texts. ident_names gathers a stop's own name and
 * the strings of the bus stops a BusStopIndex files under it.
 */
#include "ruvo_vehicle/hof_words.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_set>

#include "hof_text.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_vehicle::hof {

namespace detail {

std::string unicode_lower(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return ruvo_cfg::ascii_lower(text);
  }
  // ICU takes 32-bit lengths, so longer text is cut at INT32_MAX bytes. The root locale keeps the
  // result the same whatever language the system is set to.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length)).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace detail

namespace {

// Names every map or depot carries, which say nothing about the place.
constexpr std::array<std::string_view, 14> kIgnoredPlaceWords = {
    "linie", "line", "lines", "depot", "ruvo", "maps", "version", "final", "neue", "update", "addon", "fixed",
    "standard", "default"};

// Letters are Unicode's Alphabetic property, numbers its N categories.
bool word_char(UChar32 c) {
  if (c < 0) return false;  // bytes that are not UTF-8 separate
  if (c < 0x80) return detail::ascii_alnum(static_cast<char>(c));
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

// text points into the string given to pieces_of, so it must not outlive that string; chars counts
// code points, not bytes.
struct Piece {
  std::string_view text;
  std::size_t chars = 0;
};

std::vector<Piece> pieces_of(std::string_view text) {
  std::vector<Piece> out;
  std::size_t start = 0;
  std::size_t chars = 0;
  std::size_t at = 0;
  const auto close = [&](std::size_t end) {
    if (chars > 0) out.push_back(Piece{text.substr(start, end - start), chars});
    chars = 0;
  };
  while (at < text.size()) {
    UChar32 c = static_cast<unsigned char>(text[at]);
    std::int32_t len = 1;
    if (c >= 0x80) {
      // U8_NEXT moves len past one code point, looking at four bytes at most, and makes c negative
      // for malformed bytes, which word_char then takes as a separator.
      len = 0;
      U8_NEXT(text.data() + at, len, static_cast<std::int32_t>(std::min<std::size_t>(text.size() - at, 4)), c);
    }
    if (word_char(c)) {
      if (chars == 0) start = at;
      ++chars;
    } else {
      close(at);
    }
    at += static_cast<std::size_t>(len);
  }
  close(text.size());
  return out;
}

bool all_ascii_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), detail::ascii_digit); }

}  // namespace

// Sorted, so names with the same words in another order give equal lists: "Markt 5, Alter" gives
// "alter", "markt". Repeated words stay.
std::vector<std::string> stop_words(std::string_view text) {
  std::vector<std::string> words;
  for (const Piece& p : pieces_of(text)) {
    if (p.chars > 1) words.push_back(detail::unicode_lower(p.text));
  }
  std::sort(words.begin(), words.end());
  return words;
}

std::vector<std::string> place_words(std::string_view text) {
  std::vector<std::string> words;
  for (const Piece& p : pieces_of(text)) {
    std::string w = detail::unicode_lower(p.text);
    // The length is taken after lower-casing. "Linie 2024 Hof Nordtor" leaves only "nordtor":
    // "linie" is on the ignore list, "2024" is all digits and "hof" is too short.
    if (detail::char_count(w) < 4 || all_ascii_digits(w)) continue;
    if (std::find(kIgnoredPlaceWords.begin(), kIgnoredPlaceWords.end(), w) != kIgnoredPlaceWords.end()) continue;
    words.push_back(std::move(w));
  }
  return words;
}

std::optional<std::size_t> closest_name(std::span<const std::string> candidates, std::span<const std::string> wanted) {
  std::unordered_set<std::string> known;
  for (const std::string& text : wanted) {
    for (std::string& w : place_words(text)) known.insert(std::move(w));
  }
  std::optional<std::size_t> best;
  std::size_t best_score = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::vector<std::string> words = place_words(candidates[i]);
    words.erase(std::unique(words.begin(), words.end()), words.end());
    std::size_t score = 0;
    for (const std::string& w : words) {
      if (known.contains(w)) score += detail::char_count(w);
    }
    // A shared word counts with its length: for the wanted "Hafen Nord", "Hafen West" scores 5 and
    // beats "Nord" with 4. On a tie the earlier candidate stays, and a score of 0 is never a
    // match.
    if (score > best_score) {
      best = i;
      best_score = score;
    }
  }
  return best;
}

BusStopIndex::BusStopIndex(const Hof& hof) {
  for (std::size_t i = 0; i < hof.bus_stops.size(); ++i) {
    by_name_[ruvo_cfg::ascii_lower(ruvo_cfg::trim(hof.bus_stops[i].name))].push_back(i);
  }
}

// The constructor trims the names it files, but this lookup only lower-cases, so callers trim
// first. The span points into the index and must not outlive it.
std::span<const std::size_t> BusStopIndex::named(std::string_view name) const {
  const auto it = by_name_.find(ruvo_cfg::ascii_lower(name));
  if (it == by_name_.end()) return {};
  return it->second;
}

std::vector<StopIdentity> ident_names(const Hof& hof, std::string_view stop_name) {
  return ident_names(hof, BusStopIndex(hof), stop_name);
}

std::vector<StopIdentity> ident_names(const Hof& hof, const BusStopIndex& index, std::string_view stop_name) {
  // Text from the first "#" on is not part of the name; without one, find gives npos and substr
  // keeps it all.
  const std::string_view s = ruvo_cfg::trim(stop_name.substr(0, stop_name.find('#')));
  std::vector<std::string_view> names = {s};
  for (const std::size_t i : index.named(s)) {
    if (i >= hof.bus_stops.size()) continue;  // an index of another Hof
    for (const std::string& text : hof.bus_stops[i].strings) names.push_back(ruvo_cfg::trim(text));
  }
  std::vector<StopIdentity> out;
  for (const std::string_view name : names) {
    if (!name.empty()) out.push_back(StopIdentity{detail::unicode_lower(name), stop_words(name)});
  }
  return out;
}

}  // namespace ruvo_vehicle::hof
