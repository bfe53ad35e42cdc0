// Bad language found as whole words: the text and the lists are both case
// folded and put in NFKC (so full-width and styled letters read as plain
// ones), then split into words of letters, marks and digits.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "ruvo_serverlist/moderation.hpp"
#include "utf8_points.hpp"
#include "word_lists.hpp"

namespace ruvo_serverlist::moderation {

namespace {

// Marks count as part of a word, so a combining accent that normalisation could not merge does not
// cut the word in two.
bool word_char(UChar32 c) {
  if (u_isalnum(c)) return true;
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

std::string folded(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance, so it must not be deleted. Without it, texts and list entries
  // alike stay unfolded and only equal spellings match.
  const icu::Normalizer2* nfkc_cf = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status) || nfkc_cf == nullptr) return std::string(text);
  std::string checked;
  detail::for_each_point(text, [&](UChar32 c, std::size_t, std::size_t) { detail::append_point(checked, c); });
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(checked.data(), static_cast<std::int32_t>(checked.size())));
  // This normalisation also drops ignorable characters such as the soft hyphen, so a word with one
  // inside comes out whole.
  icu::UnicodeString result = nfkc_cf->normalize(source, status);
  if (U_FAILURE(status)) return checked;
  std::string out;
  result.toUTF8String(out);
  return out;
}

// "Hello, WORLD 2" gives "hello", "world" and "2". The offsets belong to `normal`, whose length
// can differ from that of `text`, so the bytes must come from there.
std::vector<std::string> words_of(std::string_view text) {
  const std::string normal = folded(text);
  std::vector<std::string> words;
  std::string word;
  detail::for_each_point(normal, [&](UChar32 c, std::size_t begin, std::size_t end) {
    if (word_char(c)) {
      word.append(normal, begin, end - begin);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  });
  // No separator follows a word that ends the text, so it is added here.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

struct Lists {
  std::unordered_set<std::string> words;
  std::vector<std::string> stems;                  // entries ending in "*"
  std::vector<std::vector<std::string>> phrases;  // entries of several words
};

Lists read_lists() {
  Lists lists;
  for (const detail::WordList& list : detail::word_lists()) {
    std::size_t at = 0;
    while (at < list.text.size()) {
      std::size_t end = list.text.find('\n', at);
      if (end == std::string_view::npos) end = list.text.size();
      std::string_view line = list.text.substr(at, end - at);
      // After a last line without a newline this lands past the end, which stops the loop.
      at = end + 1;
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.remove_suffix(1);
      if (line.empty() || line.front() == '#') continue;
      const bool stem = line.back() == '*';
      if (stem) line.remove_suffix(1);
      // Entries are folded and split like the checked texts, or a capital in a list could never
      // match. A hyphenated entry becomes a phrase of two words.
      std::vector<std::string> words = words_of(line);
      // A lone "*" leaves no words; as an empty stem it would match every word.
      if (words.empty()) continue;
      if (stem && words.size() == 1) {
        lists.stems.push_back(std::move(words.front()));
      } else if (words.size() == 1) {
        lists.words.insert(std::move(words.front()));
      } else {
        lists.phrases.push_back(std::move(words));
      }
    }
  }
  return lists;
}

const Lists& lists() {
  static const Lists kept = read_lists();
  return kept;
}

}  // namespace

bool has_bad_language(std::string_view text) {
  const Lists& l = lists();
  const std::vector<std::string> words = words_of(text);
  for (const std::string& word : words) {
    if (l.words.contains(word)) return true;
    for (const std::string& stem : l.stems) {
      // The stem "ab" finds "ab" and "abc", but not "cab".
      if (word.starts_with(stem)) return true;
    }
  }
  for (const std::vector<std::string>& phrase : l.phrases) {
    // The phrase's words must follow each other directly; punctuation between them is already
    // gone.
    if (std::search(words.begin(), words.end(), phrase.begin(), phrase.end()) != words.end()) return true;
  }
  return false;
}

}  // namespace ruvo_serverlist::moderation
