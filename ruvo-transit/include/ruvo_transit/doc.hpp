// The one small syntax every transport document of a map shares: bracketed
// blocks of key-value lines, comments, and problems kept as line-numbered
// issues instead of failures, so one bad line never costs the rest of a file.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo_transit {

// A point of three coordinates.
using Point = std::array<double, 3>;

// One problem found in a document. Line numbers count from 1; 0 is the whole file.
struct Issue {
  std::string file;
  std::string message;
  std::size_t line = 0;
  bool error = false;

  friend bool operator==(const Issue&, const Issue&) = default;
};

// The issues of one document, in the order raised; each carries the document's file name.
struct Issues {
  std::string file;
  std::vector<Issue> issues;

  explicit Issues(std::string file_name) : file(std::move(file_name)) {}

  void warn(std::size_t line, std::string message);
  void error(std::size_t line, std::string message);
  // Moves every issue, in order, to the end of `out` (a document parser's last step).
  void append_to(std::vector<Issue>& out);
};

namespace doc {

// One key-value line.
struct Entry {
  std::string key;    // the line's first word, ASCII letters lower-cased
  std::string value;  // the rest of the line, trimmed; empty for a lone key
  std::size_t line = 0;
};

// One bracketed block with the entries that follow its header. Keys may repeat:
// every getter but `all` and `list` reads the first entry of a key. Keys are
// compared with letters A to Z folded.
struct Block {
  std::string name;  // the header's text between [ and ], trimmed, ASCII lower-cased
  std::vector<Entry> entries;
  std::size_t line = 0;

  std::optional<std::string_view> get(std::string_view key) const;
  std::vector<const Entry*> all(std::string_view key) const;
  // Calls `f` with every entry of the key, in file order, without building a list.
  template <class F>
  void each(std::string_view key, F&& f) const {
    for (const Entry& e : entries) {
      if (same_key(e.key, key)) f(e);
    }
  }
  // The line of the first entry with the key, else the block's own line.
  std::size_t line_of(std::string_view key) const;
  std::string str(std::string_view key) const;
  // The value's first word as a number (`num`).
  std::optional<float> f32(std::string_view key) const;
  std::optional<bool> flag(std::string_view key) const;
  // Every entry of the key split with `split_list`, joined in order.
  std::vector<std::string> list(std::string_view key, bool keep_spaces) const;
  // The first three words that read as decimal numbers; fewer give none.
  std::optional<Point> vec3(std::string_view key) const;
  std::optional<float> speed(std::string_view key) const;
  std::optional<float> metres(std::string_view key) const;
  std::optional<float> seconds(std::string_view key) const;

  // Letters A to Z folded; inline, as parsers ask a dozen keys of every block.
  static bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
      const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
      if (x != y) return false;
    }
    return true;
  }
};

// The blocks of one document in file order. Syntax problems go into `issues`
// and never stop the parse.
std::vector<Block> parse(std::string_view text, Issues& issues);

// The value readers answer none rather than failing.

// A finite decimal number in which a comma stands for the point. The text is not trimmed.
std::optional<float> num(std::string_view text);

struct NumberAndUnit {
  float number = 0;
  std::string unit;  // trimmed, ASCII lower-cased, possibly empty
};
// A leading number (digits, ",", ".", "+", "-") and the unit written after it.
std::optional<NumberAndUnit> number_and_unit(std::string_view text);

// Metres per second from km/h (also no unit, "kmh", "kph"), "m/s" or "mph".
std::optional<float> parse_speed(std::string_view text);
// Metres from "m" (also no unit), "km", "cm" or "mm".
std::optional<float> parse_length(std::string_view text);
// Seconds from "s" (also no unit, "sec"), "m"/"min" or "h".
std::optional<float> parse_duration(std::string_view text);
// Seconds after midnight from "h:mm" or "h:mm:ss"; hours have no upper bound.
std::optional<float> parse_clock(std::string_view text);
// "1", "on", "yes", "true" or "0", "no", "off", "false", in any ASCII case.
std::optional<bool> flag(std::string_view text);
// Pieces between "," and ";" (and white space unless `keep_spaces`), trimmed, empty ones dropped.
std::vector<std::string> split_list(std::string_view text, bool keep_spaces);

}  // namespace doc
}  // namespace ruvo_transit
