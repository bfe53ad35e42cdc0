// Any bytes become a CfgFile; a reader walked over it in every keyword mode with
// getters chosen by the input never reads past the end, never moves beyond one
// past the last line, and only answers finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/text.hpp"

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
        const CfgEntry e = r.next_entry(std::span(words).first(script.next() % 5));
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
      if (auto name = keyword_with(file.lines[i], mode)) {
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
