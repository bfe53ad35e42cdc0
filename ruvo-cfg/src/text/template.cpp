/*
 * Translates texts that were made from a template with {holes}, by finding the template, capturing
 * what stands in its holes and putting those values into the translated template. Index does the
 * costly part once: templates() splits and filters the texts and sorts them by their amount of
 * fixed text, and the results are filed under their first two characters. A query then tries only
 * the templates filed under its own first two characters, in that same order, and the first one
 * that matches decides the result.
 */
#include "ruvo_cfg/template.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace ruvo_cfg::tmpl {

namespace {

// Byte length of the character that starts at `at`; broken UTF-8 counts one
// byte per character, so every text has a length.
std::size_t char_len(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  // The lead byte's high bits give the length: 110 means two bytes, 1110 three and 11110 four. A
  // stray continuation byte falls to the last case and counts as one.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (at + n > text.size()) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    // A missing continuation byte makes the lead byte stand alone, so 0xC3 followed by 'a' is two
    // characters.
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

// Stops at wanted, so a long text is not walked to its end.
std::size_t char_count_at_least(std::string_view text, std::size_t wanted) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size() && count < wanted; at += char_len(text, at)) ++count;
  return count;
}

// A letter or a number of any script.
bool has_letter_or_digit(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    // U8_NEXT has already moved i past the broken bytes, so skipping them cannot loop.
    if (c < 0) continue;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) return true;
  }
  return false;
}

bool holes_adjacent(const Pieces& p) {
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (!p[i - 1].is_text() && !p[i].is_text()) return true;
  }
  return false;
}

std::size_t fixed_bytes(const Pieces& p) {
  std::size_t n = 0;
  for (const Piece& piece : p) {
    if (piece.is_text()) n += piece.text.size();
  }
  return n;
}

// Matches the pieces from i on against the whole of rest, adding one capture per hole. On failure
// out is back at the length it had on entry, which the retries below rely on.
bool match_from(const Pieces& p, std::size_t i, std::string_view rest, std::vector<std::string_view>& out) {
  while (i < p.size() && p[i].is_text()) {
    if (!rest.starts_with(p[i].text)) return false;
    rest.remove_prefix(p[i].text.size());
    ++i;
  }
  if (i == p.size()) return rest.empty();
  // A last hole takes all that is left, even nothing.
  if (i + 1 == p.size()) {
    out.push_back(rest);
    return true;
  }
  const Piece& next = p[i + 1];
  // A hole ends where the next fixed text begins, so two holes in a row cannot be told apart. An
  // empty fixed text would be found at the same place forever.
  if (!next.is_text() || next.text.empty()) return false;
  const std::size_t mark = out.size();
  // The nearest end is tried first, then later ones. For "Take {a} to {b} now" and "Take A to B
  // now to C now", b is first "B", which leaves text over, and then "B now to C", which fits.
  for (std::size_t at = rest.find(next.text); at != std::string_view::npos;
       at = rest.find(next.text, at + next.text.size())) {
    out.push_back(rest.substr(0, at));
    if (match_from(p, i + 1, rest.substr(at), out)) return true;
    out.resize(mark);
  }
  return false;
}

}  // namespace

// Gives nothing for an unclosed hole or a '{' inside one. A '}' outside a hole is ordinary text.
std::optional<Pieces> pieces(std::string_view text) {
  Pieces out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) {
      out.push_back(Piece::fixed(std::string(text.substr(at))));
      break;
    }
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    if (inner.find('{') != std::string_view::npos) return std::nullopt;
    // Empty text is not stored, so "{a}{b}" gives two holes side by side, as holes_adjacent
    // expects.
    if (open > at) out.push_back(Piece::fixed(std::string(text.substr(at, open - at))));
    // Only the name before a colon is kept: "{n:02}" becomes "n", and "{}" becomes a hole with an
    // empty name.
    out.push_back(Piece::hole(std::string(inner.substr(0, inner.find(':')))));
    at = close + 1;
  }
  return out;
}

// Counts characters, not bytes: "Öl" in UTF-8 gives three bytes. A text of fewer than two
// characters has no head.
std::optional<std::string_view> head2(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::size_t first = char_len(text, 0);
  if (first >= text.size()) return std::nullopt;
  return text.substr(0, first + char_len(text, first));
}

bool captures(const Pieces& p, std::string_view text, std::vector<std::string_view>& out) {
  return match_from(p, 0, text, out);
}

// Named holes take the value of the English hole with that name, so they may change order or
// repeat. Unnamed holes take the unnamed values in turn, each once. From "{n} of {}" with 3 and 9,
// the translation "{} / {n}" gives "9 / 3". A hole without a value makes the whole result empty
// rather than leaving a gap.
std::optional<std::string> fill(const Pieces& english, std::span<const std::string> values,
                                 std::string_view translated) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  std::size_t v = 0;
  for (const Piece& piece : english) {
    if (piece.is_text()) continue;
    if (v >= values.size()) break;
    pairs.emplace_back(piece.text, values[v++]);
  }
  auto target = pieces(translated);
  if (!target) return std::nullopt;
  std::string out;
  std::size_t next_positional = 0;
  for (const Piece& piece : *target) {
    if (piece.is_text()) {
      out += piece.text;
      continue;
    }
    if (!piece.text.empty()) {
      auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& pr) { return pr.first == piece.text; });
      if (it == pairs.end()) return std::nullopt;
      out += it->second;
      continue;
    }
    while (next_positional < pairs.size() && !pairs[next_positional].first.empty()) ++next_positional;
    if (next_positional >= pairs.size()) return std::nullopt;
    out += pairs[next_positional++].second;
  }
  return out;
}

std::vector<Template> templates(std::span<const std::string> texts) {
  std::vector<Template> kept;
  for (const std::string& text : texts) {
    if (text.find('{') == std::string::npos) continue;
    // pieces() knows no escapes and would read these braces as plain holes.
    if (text.find("%{") != std::string::npos || text.find("{{") != std::string::npos ||
        text.find("}}") != std::string::npos) {
      continue;
    }
    auto p = pieces(text);
    if (!p || p->empty() || !p->front().is_text()) continue;
    // Index files a template under the head2 of its first piece, which needs two characters.
    if (char_count_at_least(p->front().text, 2) < 2) continue;
    if (holes_adjacent(*p)) continue;
    const auto wordy = std::count_if(p->begin(), p->end(), [](const Piece& piece) {
      return piece.is_text() && has_letter_or_digit(piece.text);
    });
    // With words in only one fixed piece and an open end, "Name: {x}" would claim every text
    // starting with "Name: ". A fixed ending or a second wordy piece is needed.
    if (wordy < 2 && !p->back().is_text()) continue;
    kept.emplace_back(text, std::move(*p));
  }
  // The template with the most fixed text is the most specific, so it must be tried first; ties
  // keep the order of the input.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Template& a, const Template& b) { return fixed_bytes(a.second) > fixed_bytes(b.second); });
  return kept;
}

std::optional<std::string> templated_among(std::span<const Template* const> candidates, std::string_view text,
                                           const Lookup& lookup) {
  std::vector<std::string_view> captured;
  for (const Template* candidate : candidates) {
    const Pieces& p = candidate->second;
    if (p.empty() || !p.front().is_text() || !text.starts_with(p.front().text)) continue;
    // captures() appends, so values from an earlier candidate must go first.
    captured.clear();
    if (!captures(p, text, captured)) continue;
    const std::string* translated = lookup(candidate->first);
    // A match without a translation ends the search; a looser template further on is not tried.
    if (translated == nullptr) return std::nullopt;
    std::vector<std::string> values;
    values.reserve(captured.size());
    for (std::string_view value : captured) {
      // A captured value may have a translation of its own; otherwise it goes in unchanged.
      const std::string* own = lookup(value);
      values.emplace_back(own != nullptr ? *own : std::string(value));
    }
    return fill(p, values, *translated);
  }
  return std::nullopt;
}

Index::Index(std::span<const std::string> texts) : entries_(templates(texts)) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Positions are added in ascending order, so each list keeps the sorting of entries_.
    if (auto key = head2(entries_[i].second.front().text)) by_head_[std::string(*key)].push_back(i);
  }
}

std::optional<std::string> Index::templated(std::string_view text, const Lookup& lookup) const {
  auto key = head2(text);
  // Every stored template opens with at least two characters, so a shorter text can match none.
  if (!key) return std::nullopt;
  auto it = by_head_.find(std::string(*key));
  if (it == by_head_.end()) return std::nullopt;
  std::vector<const Template*> candidates;
  candidates.reserve(it->second.size());
  for (std::size_t i : it->second) candidates.push_back(&entries_[i]);
  return templated_among(candidates, text, lookup);
}

}  // namespace ruvo_cfg::tmpl
