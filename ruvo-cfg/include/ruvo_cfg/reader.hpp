// Keyword lines and the cursor every game-format reader walks a CfgFile with.
// Keyword lines open entries ("[mesh]"); the parameters follow one per line.
// Nothing here fails: reading past the end gives the empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/text.hpp"

namespace ruvo_cfg {

// How keyword lines and `until` terminators are recognised.
enum class KeywordMode : std::uint8_t {
  Plain,     // the line as it is; known keywords only in the game's spelling
  HofLines,  // trailing tab, LF, CR, blank and '"' cut first, then as Plain
  AnyCase,   // any name in brackets; terminators compared ASCII-case-insensitively
};

// Tab, LF, CR, blank or double quote: what HofLines cuts off the end of a line.
bool hof_trailing(char c);

// The game's spelling of a keyword it knows, or none for a name it does not know.
std::optional<std::string_view> ruvo_spelling(std::string_view name);

namespace detail {
std::optional<std::string_view> bracketed_keyword(std::string_view line, KeywordMode mode);
}  // namespace detail

// The name between the brackets as written (a part of `line`), or none when the
// line is not a keyword line in this mode. Inline so that the usual line, which
// does not open with a bracket, is passed over where it is read.
inline std::optional<std::string_view> keyword_with(std::string_view line, KeywordMode mode) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  return detail::bracketed_keyword(line, mode);
}

// What next_entry found.
struct CfgEntry {
  enum Kind : std::uint8_t { Keyword, Word, End };

  Kind kind = End;
  std::string keyword;    // Keyword: the name with its ASCII capitals lowered
  std::string_view word;  // Word: the caller's own word that matched

  bool is_keyword(std::string_view name) const { return kind == Keyword && keyword == name; }
  bool is_word(std::string_view w) const { return kind == Word && word == w; }
};

// The same without a copy of the keyword (see CfgReader::next_entry_view).
struct CfgEntryView {
  CfgEntry::Kind kind = CfgEntry::End;
  std::string_view keyword;  // Keyword: the name with its ASCII capitals lowered
  std::string_view word;     // Word: the caller's own word that matched

  bool is_keyword(std::string_view name) const { return kind == CfgEntry::Keyword && keyword == name; }
  bool is_word(std::string_view w) const { return kind == CfgEntry::Word && word == w; }
};

// A cursor over the lines of one borrowed CfgFile. Every one-line getter takes the
// line at `pos` (the empty text at or past the end) and then moves `pos` to one
// past that line, never beyond the number of lines plus one.
struct CfgReader {
  std::size_t pos = 0;         // index of the next line; at or past the end means the end
  std::size_t entry_line = 0;  // line number (from 1) of the last entry next_entry found
  const CfgFile* file;
  KeywordMode mode;
  bool skip_disabled;  // skip "-<DISABLED>-" ... "-<ENABLED>-" blocks in next_entry

  explicit CfgReader(const CfgFile& f, KeywordMode m = KeywordMode::Plain, bool skip = false)
      : file(&f), mode(m), skip_disabled(skip) {}
  // The reader borrows the file's lines; a temporary would be gone at once.
  CfgReader(const CfgFile&&, KeywordMode = KeywordMode::Plain, bool = false) = delete;

  bool at_end() const { return pos >= file->lines.size(); }

  // The next keyword line or line equal to one of `words` (the first equal one
  // wins; the entry refers to the caller's word, which must outlive it).
  CfgEntry next_entry(std::span<const std::string_view> words = {});
  CfgEntry next_entry(std::initializer_list<std::string_view> words) {
    return next_entry(std::span<const std::string_view>(words.begin(), words.size()));
  }
  // The same search without allocating: the lowered keyword is a view into the
  // file's lines, or into this reader when lowering changed it, and holds until
  // the reader's next next_entry_view or next_keyword_view.
  CfgEntryView next_entry_view(std::span<const std::string_view> words = {});
  CfgEntryView next_entry_view(std::initializer_list<std::string_view> words) {
    return next_entry_view(std::span<const std::string_view>(words.begin(), words.size()));
  }
  // The next keyword's lowered name, or none at the end.
  std::optional<std::string> next_keyword();
  // The same as a view that holds as next_entry_view's keyword does.
  std::optional<std::string_view> next_keyword_view();
  // The same search, giving the name as written: a view into the file's lines.
  std::optional<std::string_view> next_keyword_as_written();

  // The line as it is; the empty text, without moving, when it is a keyword line.
  std::string param_line();
  // The lines up to the next keyword line, which stays next.
  std::vector<std::string> rest_of_block();
  // The lines up to the terminator line, which is consumed but not returned.
  std::vector<std::string> until(std::string_view terminator);

  // The line exactly as written, keyword lines included.
  std::string_view raw_line() { return take_line(); }
  std::string str();   // trailing white space cut
  std::string word();  // leading and trailing white space cut
  bool boolean();      // "1", or "true" in any case
  double f64();
  float f32();  // 0 when beyond the 32-bit range
  std::int32_t i32();
  std::int64_t i64();   // the lenient integer, not cut to 32 bits
  std::size_t usize();  // 0 for 0 and negative values
  // `count` lines read as i32 (cut to the lines left), then every following line
  // that holds only an integer.
  std::vector<std::int32_t> i32_list(std::size_t count);

 private:
  // What the entry searches share: the kind found, and for a keyword its name
  // as written, for a word the caller's word.
  struct Found {
    CfgEntry::Kind kind;
    std::string_view text;
    bool has_capital;  // of a keyword's name
  };
  Found find_entry(std::span<const std::string_view> words);
  // The name itself when it has no ASCII capital, else its lowered copy in `lowered_`.
  std::string_view lowered_view(std::string_view name, bool has_capital);

  std::string lowered_;
  // Inline: every getter starts here.
  std::string_view take_line() {
    const Lines& lines = file->lines;
    std::string_view line;
    if (pos < lines.size()) line = lines[pos];
    pos = (pos < lines.size() ? pos : lines.size()) + 1;
    return line;
  }
  // Called with the line just passed: when it opens a disabled stretch, moves
  // past the stretch; false when the stretch runs to the end of the file.
  bool pass_disabled(std::string_view line);
  bool is_keyword_line(std::string_view line) const { return keyword_with(line, mode).has_value(); }
};

}  // namespace ruvo_cfg
