// Any bytes become a CfgFile; a reader walked over it in every keyword mode with
// getters chosen by the input never reads past the end, never moves beyond one
// past the last line, and only answers finite numbers. The keyword look-up and
// the search without copies answer as their plain forms do.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "text/keyword_list.hpp"

namespace {

using namespace ruvo_cfg;

void check(bool ok) {
  if (!ok) std::abort();
}

bool has_capital(std::string_view s) {
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

// The game's spelling by a plain search of its list.
std::optional<std::string_view> spelling_by_search(std::string_view name) {
  for (std::string_view s : detail::game_keyword_spellings()) {
    if (equals_ascii_nocase(s, name)) return s;
  }
  return std::nullopt;
}

// Keyword lines as the rule says it, step by step, for the look-up's fast paths to match.
std::optional<std::string_view> keyword_by_rule(std::string_view line, KeywordMode mode) {
  if (mode == KeywordMode::HofLines) {
    while (!line.empty() && hof_trailing(line.back())) line.remove_suffix(1);
  }
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  const std::string_view name = line.substr(1, line.size() - 2);
  if (name.empty() || name.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  if (mode != KeywordMode::AnyCase) {
    const auto spelling = spelling_by_search(name);
    check(ruvo_spelling(name) == spelling);
    if (spelling && *spelling != name) return std::nullopt;
  }
  return name;
}

// The input's own bytes, read round and round, choose the operations.
struct Script {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t next() { return size == 0 ? 0 : data[at++ % size]; }
};

void walk(const CfgFile& file, KeywordMode mode, bool skip_disabled, Script& script) {
  CfgReader r(file, mode, skip_disabled);
  const std::size_t n = file.lines.size();
  static constexpr std::string_view words[] = {"end", "0", "", "-<ENABLED>-"};
  for (std::size_t step = 0; step < 4 * n + 16; ++step) {
    const std::size_t before = r.pos;
    const std::size_t entry_before = r.entry_line;
    switch (script.next() % 14) {
      case 0: {
        // The search without copies finds the same entry from the same place.
        const auto asked = std::span(words).first(script.next() % 5);
        CfgReader twin = r;
        const CfgEntry e = r.next_entry(asked);
        const CfgEntryView v = twin.next_entry_view(asked);
        check(e.kind == v.kind && e.keyword == v.keyword && e.word == v.word && r.pos == twin.pos &&
              r.entry_line == twin.entry_line);
        if (e.kind == CfgEntry::Keyword) check(!e.keyword.empty() && !has_capital(e.keyword));
        if (e.kind == CfgEntry::End) check(r.entry_line == entry_before && r.pos >= n);
        else check(r.entry_line == r.pos && r.entry_line >= 1);
        break;
      }
      case 1: {
        const auto k = r.next_keyword();
        check(!k || !has_capital(*k));
        break;
      }
      case 2: (void)r.param_line(); break;
      case 3: {
        const auto lines = r.rest_of_block();
        check(lines.size() == r.pos - before);
        break;
      }
      case 4: (void)r.until(words[script.next() % 4]); break;
      case 5: (void)r.str(); break;
      case 6: (void)r.word(); break;
      case 7: (void)r.boolean(); break;
      case 8: check(std::isfinite(r.f64())); break;
      case 9: check(std::isfinite(r.f32())); break;
      case 10: (void)r.i32(); break;
      case 11: (void)r.usize(); break;
      default: {
        // Counts from tiny to absurd, as a broken file would give them.
        std::size_t count = script.next();
        if (count & 0x80) count <<= (script.next() % 57);
        const auto list = r.i32_list(count);
        check(list.size() <= n + 1);
        break;
      }
    }
    check(r.pos >= before && r.pos <= n + 1 && r.entry_line <= n);
    for (std::size_t i = 0; i < n && i < 4; ++i) {
      const auto name = keyword_with(file.lines[i], mode);
      check(name == keyword_by_rule(file.lines[i], mode));
      if (name) {
        const std::string_view line = file.lines[i];
        check(name->data() > line.data() && name->data() + name->size() < line.data() + line.size());
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const CfgFile file =
      CfgFile::from_bytes("fuzz.cfg", std::string_view(reinterpret_cast<const char*>(data), size));
  Script script{data, size};
  const bool skip = size > 0 && (data[0] & 1);
  for (KeywordMode mode : {KeywordMode::Plain, KeywordMode::HofLines, KeywordMode::AnyCase}) {
    walk(file, mode, skip, script);
  }
  return 0;
}
