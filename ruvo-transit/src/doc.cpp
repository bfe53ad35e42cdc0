/*
 * Splits the text of a transport document into blocks of entries and answers lookups on them.
 * `parse` walks the text once, line by line: a header closes the block before it and opens the
 * next, and other lines wait as views into the text until their block is closed. Problems are
 * gathered in the caller's `Issues`, whose `append_to` hands them on at the end. The getters
 * search a block's entries in order and leave the reading of numbers, units and lists to the value
 * readers.
 */
#include "ruvo_transit/doc.hpp"

#include <fmt/format.h>

#include <cstring>

#include "ruvo_cfg/white_space.hpp"
#include "words.hpp"

namespace ruvo_transit {

using ruvo_cfg::trim_end;
using ruvo_cfg::white_space_at;

void Issues::warn(std::size_t line, std::string message) {
  issues.push_back(Issue{file, std::move(message), line, false});
}

void Issues::error(std::size_t line, std::string message) {
  issues.push_back(Issue{file, std::move(message), line, true});
}

// An empty `out` takes over the whole vector; otherwise the issues are moved one by one and their
// hollow shells stay behind. Clearing covers both cases, so a second call adds nothing.
void Issues::append_to(std::vector<Issue>& out) {
  if (out.empty()) {
    out = std::move(issues);
  } else {
    out.insert(out.end(), std::make_move_iterator(issues.begin()), std::make_move_iterator(issues.end()));
  }
  issues.clear();
}

namespace doc {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool starts_with_comment(std::string_view text) { return text.starts_with('#') || text.starts_with("//"); }

// An entry line cut into views; its texts are made once its block is closed.
struct PendingEntry {
  std::string_view key;
  std::string_view value;
  std::size_t line;
};

// A block's entries gather as views in one reused list and are built into the
// block, sized exactly, when the next header (or the end) closes it: one
// allocation per block instead of one per doubling.
void close_block(std::vector<Block>& blocks, std::vector<PendingEntry>& pending) {
  if (blocks.empty() || pending.empty()) return;
  std::vector<Entry>& entries = blocks.back().entries;
  entries.reserve(entries.size() + pending.size());
  for (const PendingEntry& p : pending) {
    // A key ends at the first white space of a trimmed line, so it has none to trim.
    std::string key(p.key);
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    entries.push_back(Entry{std::move(key), std::string(p.value), p.line});
  }
  pending.clear();
}

void read_header(std::string_view line, std::size_t number, std::vector<Block>& blocks,
                 std::vector<PendingEntry>& pending, Issues& issues) {
  // The first ] ends the name: "[a] b]" gives the name "a" and a warning about "b]".
  const std::size_t close = line.find(']');
  // A header without ] opens nothing and closes nothing, so the entries after it still join the
  // block before it. With no block yet, they are warned about as text before the first block.
  if (close == std::string_view::npos) {
    issues.error(number, "a block name is missing its ]");
    return;
  }
  // Must come before the new block is added, as `close_block` fills the last block of the list.
  close_block(blocks, pending);
  Block& block = blocks.emplace_back();
  block.name = detail::trimmed_lower(line.substr(1, close - 1));
  block.line = number;
  const std::string_view after = detail::trim(line.substr(close + 1));
  if (!after.empty() && !starts_with_comment(after)) {
    issues.warn(number, fmt::format("text after the block name is ignored: {}", after));
  }
}

// Where " //" first stands in the line, found through its slashes, which are
// rarer than its spaces.
std::size_t remark_at(std::string_view line) {
  // Starting at 1 and leaving the last byte out of the search keeps both `i - 1` and `i + 1`
  // inside the line. In "a b // c" the slash is found at 4 and the answer is 3, the space before
  // it.
  std::size_t from = 1;
  while (from + 1 < line.size()) {
    const auto* slash = static_cast<const char*>(std::memchr(line.data() + from, '/', line.size() - 1 - from));
    if (!slash) break;
    const auto i = static_cast<std::size_t>(slash - line.data());
    if (line[i + 1] == '/' && line[i - 1] == ' ') return i - 1;
    from = i + 1;
  }
  return std::string_view::npos;
}

void read_entry(std::string_view line, std::size_t number, std::vector<PendingEntry>& pending) {
  // Only " //" starts a remark inside a line: paths ("a//b") and colours ("# red") keep theirs.
  if (const std::size_t remark = remark_at(line); remark != std::string_view::npos) {
    line = trim_end(line.substr(0, remark));
  }
  // `gap` is the width in bytes of the white space that ends the key, since one such character may
  // take several. "speed  80 km/h" gives `key_end` 5 and the value "80 km/h"; a lone key runs to
  // the end of the line and keeps an empty value.
  std::size_t key_end = 0;
  std::size_t gap = 0;
  while (key_end < line.size() && (gap = white_space_at(line, key_end)) == 0) ++key_end;
  PendingEntry& entry = pending.emplace_back(PendingEntry{line.substr(0, key_end), {}, number});
  if (key_end < line.size()) entry.value = detail::trim(line.substr(key_end + gap));
}

}  // namespace

std::vector<Block> parse(std::string_view text, Issues& issues) {
  std::vector<Block> blocks;
  std::vector<PendingEntry> pending;
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto* feed = static_cast<const char*>(std::memchr(text.data() + at, '\n', text.size() - at));
    const std::size_t end = feed ? static_cast<std::size_t>(feed - text.data()) : text.size();
    std::string_view line = text.substr(at, end - at);
    if (feed && line.ends_with('\r')) line.remove_suffix(1);
    at = feed ? end + 1 : text.size();
    // Counted before any line is skipped, so blank lines and comments keep the numbers in step
    // with the file.
    ++number;

    line = detail::trim(line);
    while (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    if (line.empty() || starts_with_comment(line)) continue;
    if (line.starts_with('[')) {
      read_header(line, number, blocks, pending, issues);
    } else if (blocks.empty()) {
      issues.warn(number, "text before the first [block] is ignored");
    } else {
      read_entry(line, number, pending);
    }
  }
  // No header follows the last block, so its entries are still pending here and would be lost.
  close_block(blocks, pending);
  return blocks;
}

// The view points into the block's own entry and is good only while that entry is unchanged. A key
// without a value gives an empty view, not none.
std::optional<std::string_view> Block::get(std::string_view key) const {
  for (const Entry& e : entries) {
    if (same_key(e.key, key)) return std::string_view(e.value);
  }
  return std::nullopt;
}

// The pointers lead into `entries`, so adding to or removing from that list can leave them
// dangling.
std::vector<const Entry*> Block::all(std::string_view key) const {
  std::vector<const Entry*> out;
  each(key, [&](const Entry& e) { out.push_back(&e); });
  return out;
}

std::size_t Block::line_of(std::string_view key) const {
  for (const Entry& e : entries) {
    if (same_key(e.key, key)) return e.line;
  }
  return line;
}

// An absent key and an empty value both give an empty text; `get` tells them apart.
std::string Block::str(std::string_view key) const { return std::string(get(key).value_or("")); }

// "1,5 m" gives 1.5, but "80km/h" gives none, because its first word is not wholly a number.
std::optional<float> Block::f32(std::string_view key) const {
  const auto v = get(key);
  if (!v) return std::nullopt;
  const std::string_view word = ruvo_cfg::first_word(*v);
  if (word.empty()) return std::nullopt;
  return num(word);
}

// None stands for an absent key as well as an unreadable value; the same holds for `speed`,
// `metres` and `seconds`.
std::optional<bool> Block::flag(std::string_view key) const {
  const auto v = get(key);
  return v ? doc::flag(*v) : std::nullopt;
}

std::vector<std::string> Block::list(std::string_view key, bool keep_spaces) const {
  std::vector<std::string> out;
  each(key, [&](const Entry& e) {
    for (std::string& piece : split_list(e.value, keep_spaces)) out.push_back(std::move(piece));
  });
  return out;
}

std::optional<float> Block::speed(std::string_view key) const {
  const auto v = get(key);
  return v ? parse_speed(*v) : std::nullopt;
}

std::optional<float> Block::metres(std::string_view key) const {
  const auto v = get(key);
  return v ? parse_length(*v) : std::nullopt;
}

std::optional<float> Block::seconds(std::string_view key) const {
  const auto v = get(key);
  return v ? parse_duration(*v) : std::nullopt;
}

}  // namespace doc
}  // namespace ruvo_transit
