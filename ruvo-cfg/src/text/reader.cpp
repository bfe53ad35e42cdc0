/*
 * Reads a config file line by line through one cursor, pos, which stands on the next unread line
 * and is shared by the reader's methods. A caller first moves to an entry with one of the next_
 * methods, which go through find_entry, and then takes the lines below it with the typed readers
 * or the block readers. Numbers go to the lenient parsers, so a line that is no number reads as 0
 * instead of failing. Sections between the disabled and enabled markers are passed over only while
 * skip_disabled is set.
 */
#include "ruvo_cfg/reader.hpp"

#include <algorithm>
#include <limits>

#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "text/keyword_list.hpp"

namespace ruvo_cfg {

namespace {

// Both markers are compared with the whole line, so one with a blank beside it or in another case
// is ordinary text.
constexpr std::string_view disabled_marker = "-<DISABLED>-";
constexpr std::string_view enabled_marker = "-<ENABLED>-";

std::string_view cut_hof_trailing(std::string_view line) {
  while (!line.empty() && hof_trailing(line.back())) line.remove_suffix(1);
  return line;
}

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }

// Changes ASCII capitals only; bytes of 0x80 and above stay as they are, so UTF-8 text is not
// broken.
std::string lowered(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (is_capital(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}


// The lengths and first bytes of the caller's words, so that nearly every line
// that equals none of them is passed over without comparing it to each.
class WordFilter {
 public:
  explicit WordFilter(std::span<const std::string_view> words) {
    for (std::string_view w : words) {
      lengths_ |= bit(w.size());
      firsts_ |= w.empty() ? 0 : bit(static_cast<unsigned char>(w.front()));
    }
  }
  // May pass a line that equals no word, but never refuses one that does. An empty line has no
  // first byte, so its length alone decides.
  bool may_match(std::string_view line) const {
    if ((lengths_ & bit(line.size())) == 0) return false;
    return line.empty() || (firsts_ & bit(static_cast<unsigned char>(line.front()))) != 0;
  }

 private:
  // Folds n into 64 bits: lengths 3 and 67 share bit 3, and the bytes '!' (33) and 'a' (97) share
  // bit 33. Such a clash costs only a needless comparison.
  static std::uint64_t bit(std::size_t n) { return std::uint64_t{1} << (n % 64); }
  std::uint64_t lengths_ = 0;
  std::uint64_t firsts_ = 0;
};

// Clamps before narrowing, so 3000000000 becomes 2147483647 rather than wrapping to a negative
// number.
std::int32_t clamp_i32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// An optional "-" and then only the digits 0 to 9 (a lone "-" passes).
bool integer_line(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool hof_trailing(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '"'; }

std::optional<std::string_view> detail::bracketed_keyword(std::string_view line, KeywordMode mode) {
  const auto found = keyword_name(line, mode);
  if (!found) return std::nullopt;
  return found->name;
}

CfgReader::Found CfgReader::find_entry(std::span<const std::string_view> words) {
  const auto& lines = file->lines;
  // Made at the first line that is no keyword line: entries often follow each other directly.
  std::optional<WordFilter> filter;
  while (pos < lines.size()) {
    const std::string_view line = lines[pos];
    ++pos;
    // A bracket line that keyword_name refuses falls through and can still equal one of the
    // caller's words.
    if (!line.empty() && line.front() == '[') {
      if (const auto found = detail::keyword_name(line, mode)) {
        // pos has already moved on, so this is the entry's line number counted from 1.
        entry_line = pos;
        return Found{CfgEntry::Keyword, found->name, found->has_capital};
      }
    }
    if (!filter) filter.emplace(words);
    if (filter->may_match(line)) {
      const auto word = std::find(words.begin(), words.end(), line);
      if (word != words.end()) {
        entry_line = pos;
        // Returns the caller's own word rather than the line, so the view lives as long as the
        // caller's text.
        return Found{CfgEntry::Word, *word, false};
      }
    }
    // Tested after the words, so a caller that lists the marker as a word receives it as an entry.
    // pass_disabled fails only when the section is never closed, and then nothing is left to
    // search.
    if (skip_disabled && line == disabled_marker && !pass_disabled(line)) break;
  }
  return Found{CfgEntry::End, {}, false};
}

// A name with capitals is lowered into the shared buffer lowered_, so the returned view holds only
// until the next name is lowered there; copy it to keep it. Without capitals the given view comes
// back and nothing is copied.
std::string_view CfgReader::lowered_view(std::string_view name, bool has_capital) {
  if (!has_capital) return name;
  lowered_.assign(name);
  for (char& c : lowered_) {
    if (is_capital(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered_;
}

CfgEntry CfgReader::next_entry(std::span<const std::string_view> words) {
  const Found f = find_entry(words);
  switch (f.kind) {
    case CfgEntry::Keyword: return CfgEntry{CfgEntry::Keyword, lowered(f.text), {}};
    case CfgEntry::Word: return CfgEntry{CfgEntry::Word, {}, f.text};
    case CfgEntry::End: break;
  }
  return CfgEntry{};
}

CfgEntryView CfgReader::next_entry_view(std::span<const std::string_view> words) {
  const Found f = find_entry(words);
  switch (f.kind) {
    case CfgEntry::Keyword: return CfgEntryView{CfgEntry::Keyword, lowered_view(f.text, f.has_capital), {}};
    case CfgEntry::Word: return CfgEntryView{CfgEntry::Word, {}, f.text};
    case CfgEntry::End: break;
  }
  return CfgEntryView{};
}

std::optional<std::string_view> CfgReader::next_keyword_as_written() {
  // With no words the filter has no length bits set and refuses every line, so only keywords or
  // the end stop the search.
  const Found f = find_entry({});
  if (f.kind != CfgEntry::Keyword) return std::nullopt;
  return f.text;
}

std::optional<std::string_view> CfgReader::next_keyword_view() {
  const Found f = find_entry({});
  if (f.kind != CfgEntry::Keyword) return std::nullopt;
  return lowered_view(f.text, f.has_capital);
}

// Expects pos to be just behind the marker line. With the marker at index 4 and the enabled marker
// at index 9, pos goes from 5 to 10. If no enabled marker follows, the rest of the file counts as
// disabled.
bool CfgReader::pass_disabled(std::string_view line) {
  const auto& lines = file->lines;
  if (!skip_disabled || line != disabled_marker || pos >= lines.size()) return true;
  const auto enabled = std::find(lines.begin() + static_cast<std::ptrdiff_t>(pos), lines.end(), enabled_marker);
  if (enabled == lines.end()) {
    pos = lines.size();
    return false;
  }
  pos = static_cast<std::size_t>(enabled - lines.begin()) + 1;
  return true;
}

std::optional<std::string> CfgReader::next_keyword() {
  const Found f = find_entry({});
  if (f.kind != CfgEntry::Keyword) return std::nullopt;
  return lowered(f.text);
}

std::string CfgReader::param_line() {
  // A keyword line here means the parameter is missing: it stays unread, so the next search still
  // finds it.
  if (pos < file->lines.size() && is_keyword_line(file->lines[pos])) return {};
  return std::string(take_line());
}

// Stops in front of the next keyword line and leaves it for the next search.
std::vector<std::string> CfgReader::rest_of_block() {
  std::vector<std::string> out;
  const auto& lines = file->lines;
  while (pos < lines.size() && !is_keyword_line(lines[pos])) {
    out.emplace_back(lines[pos]);
    ++pos;
  }
  return out;
}

// Takes the terminator line but does not return it. Keyword lines do not end the block, and
// without a terminator everything up to the end of the file is returned.
std::vector<std::string> CfgReader::until(std::string_view terminator) {
  std::vector<std::string> out;
  const auto& lines = file->lines;
  while (pos < lines.size()) {
    const std::string_view line = lines[pos];
    ++pos;
    bool ends = false;
    switch (mode) {
      case KeywordMode::Plain: ends = line == terminator; break;
      // Only the line is cut, so the terminator must be given without trailing blanks or quotes to
      // match.
      case KeywordMode::HofLines: ends = cut_hof_trailing(line) == terminator; break;
      case KeywordMode::AnyCase: ends = equals_ascii_nocase(line, terminator); break;
    }
    if (ends) break;
    out.emplace_back(line);
  }
  return out;
}

// Cuts the end only; leading white space belongs to the value, unlike in word().
std::string CfgReader::str() { return std::string(trim_end(take_line())); }

std::string CfgReader::word() { return std::string(trim(take_line())); }

// Any other text, such as "2" or "yes", reads as false.
bool CfgReader::boolean() {
  const std::string_view w = trim(take_line());
  return w == "1" || equals_ascii_nocase(w, "true");
}

double CfgReader::f64() { return number::parse_f64(take_line()); }

float CfgReader::f32() { return number::parse_f32(take_line()); }

std::int32_t CfgReader::i32() { return clamp_i32(number::parse_i64(take_line())); }

std::int64_t CfgReader::i64() { return number::parse_i64(take_line()); }

std::size_t CfgReader::usize() {
  const std::int64_t v = number::parse_i64(take_line());
  // Negative counts become 0; a plain cast would turn -1 into a huge size.
  return v > 0 ? static_cast<std::size_t>(v) : 0;
}

std::vector<std::int32_t> CfgReader::i32_list(std::size_t count) {
  const auto& lines = file->lines;
  // A count from the file may be far larger than what is left; past the end every
  // read would give 0, so it is cut rather than filling memory with zeros.
  const std::size_t left = pos < lines.size() ? lines.size() - pos : 0;
  std::vector<std::int32_t> out;
  out.reserve(std::min(count, left));
  for (std::size_t i = 0; i < count && i < left; ++i) out.push_back(i32());
  while (pos < lines.size()) {
    const std::string_view t = trim(lines[pos]);
    // Stricter than the parser on purpose of finding the end: "+7" or "7.5" would parse, but here
    // they end the list and stay unread.
    if (t.empty() || !integer_line(t)) break;
    out.push_back(clamp_i32(number::parse_i64(t)));
    ++pos;
  }
  return out;
}

}  // namespace ruvo_cfg
