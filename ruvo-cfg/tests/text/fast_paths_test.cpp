// The readers' fast paths held to the plain forms of the same rules, bit for
// bit, over tables and generated inputs: keyword spellings and keyword lines,
// lenient numbers, the non-allocating entry search and the name table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/name_table.hpp"
#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "text/keyword_list.hpp"
#include "text/number_paths.hpp"

using namespace ruvo_cfg;

namespace {

// The game's list searched one name after the other.
std::optional<std::string_view> spelling_by_search(std::string_view name) {
  for (std::string_view s : detail::game_keyword_spellings()) {
    if (equals_ascii_nocase(s, name)) return s;
  }
  return std::nullopt;
}

// Keyword lines as the rule says it, step by step.
std::optional<std::string_view> keyword_by_rule(std::string_view line, KeywordMode mode) {
  // Only this mode drops trailing characters, and it does so before the brackets are tested:
  // "[mesh]" followed by a tab and a quote becomes "[mesh]" here and is refused in the other
  // modes.
  if (mode == KeywordMode::HofLines) {
    while (!line.empty() && hof_trailing(line.back())) line.remove_suffix(1);
  }
  // The length is tested first because front() and back() are undefined on an empty line. A line
  // of "[]" passes here and falls to the empty-name test below.
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  const std::string_view name = line.substr(1, line.size() - 2);
  if (name.empty() || name.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  // A name from the list must be written as the list has it, so "[Mesh]" is refused, while a name
  // the list lacks passes in whatever case it has. AnyCase leaves this test out.
  if (mode != KeywordMode::AnyCase) {
    const auto spelling = spelling_by_search(name);
    if (spelling && *spelling != name) return std::nullopt;
  }
  return name;
}

std::string with_case(std::string_view s, bool upper) {
  std::string out(s);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Every name of the list in several letter cases, cut, lengthened and framed;
// then names of random bytes, brackets, capitals and UTF-8 among them.
std::vector<std::string> keyword_names() {
  std::vector<std::string> out;
  for (std::string_view s : detail::game_keyword_spellings()) {
    // Eight variants per name; substr(1) would throw on an empty one, so the list must hold none.
    // A name of one character, such as "0", adds empty names through its two cuts.
    const std::string lower = with_case(s, false);
    out.insert(out.end(), {std::string(s), lower, with_case(s, true), lower + "x", "x" + lower,
                           std::string(s.substr(0, s.size() - 1)), std::string(s.substr(1)), lower + "_2"});
    // Flips a single letter at positions 0, 3, 6 and so on: "mesh" gives "Mesh" and "mesH". Where
    // a digit or underscore stands, the name goes in unchanged.
    for (std::size_t i = 0; i < s.size(); i += 3) {
      std::string flipped(s);
      char& c = flipped[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      out.push_back(flipped);
    }
  }
  std::mt19937 gen(20240611);
  // The two bytes of the last character are drawn apart, so broken UTF-8 arises as well as whole
  // characters.
  const std::string alphabet = "aemsLODhl_Zz[] 0\xC3\xA4";
  for (int i = 0; i < 20000; ++i) {
    std::string name;
    const std::size_t length = gen() % 30;
    for (std::size_t k = 0; k < length; ++k) name.push_back(alphabet[gen() % alphabet.size()]);
    out.push_back(name);
  }
  return out;
}

}  // namespace

TEST(FastPaths, SpellingLookUpAnswersAsASearchOfTheList) {
  for (const std::string& name : keyword_names()) {
    ASSERT_EQ(ruvo_spelling(name), spelling_by_search(name)) << name;
  }
}

TEST(FastPaths, KeywordLinesAsTheRuleSaysInEveryMode) {
  for (const std::string& name : keyword_names()) {
    const std::string framed = "[" + name + "]";
    // The list of strings lives as long as the loop, which the rule's result needs, being a view
    // into the line. The half-framed forms can still be keyword lines: the name "a]" after "["
    // gives "[a]".
    for (const std::string& line : {framed, framed + "\t\"", framed + " x", " " + framed, "[" + name, name + "]"}) {
      for (KeywordMode mode : {KeywordMode::Plain, KeywordMode::HofLines, KeywordMode::AnyCase}) {
        ASSERT_EQ(keyword_with(line, mode), keyword_by_rule(line, mode)) << line << " mode " << int(mode);
      }
    }
  }
}

TEST(FastPaths, NumbersAsTheGeneralPathToTheBit) {
  // Every text of up to four characters from the characters numbers are made
  // of, longer ones drawn from them, then digit runs around the 15 digits the
  // short path takes.
  const std::vector<std::string> parts = {"0", "1", "5", "9", ".", ",", "-", "+", "e", " ", "\t", "x", "\xC2\xA0"};
  std::vector<std::string> texts = {""};
  // Each pass appends the 13 parts to the texts of the previous length alone, with "to" taken
  // before the vector grows. Four passes give 1 + 13 + 169 + 2197 + 28561 = 30941 texts.
  for (std::size_t from = 0, length = 0; length < 4; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i) {
      for (const std::string& p : parts) texts.push_back(texts[i] + p);
    }
    from = to;
  }
  std::mt19937 gen(7);
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    for (std::size_t k = 5 + gen() % 6; k > 0; --k) t += parts[gen() % parts.size()];
    texts.push_back(t);
  }
  // A run of 0 to 17 equal digits, then perhaps a point or comma, then 0 to 17 mixed ones. Without
  // a point the two join into a whole number of up to 34 digits, more than 64 bits hold.
  for (int i = 0; i < 20000; ++i) {
    std::string t = gen() % 4 == 0 ? " " : "";
    if (gen() % 3 == 0) t += "-";
    t += std::string(gen() % 18, '0' + static_cast<char>(gen() % 10));
    if (gen() % 2 == 0) t += gen() % 2 == 0 ? "." : ",";
    for (std::size_t k = gen() % 18; k > 0; --k) t += static_cast<char>('0' + gen() % 10);
    if (gen() % 4 == 0) t += "\r";
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    const double fast = number::parse_f64(t);
    const double general = number::detail::parse_f64_general(t);
    // Comparing bit patterns tells -0.0 from 0.0, which == takes for equal, and shows a difference
    // in the last place.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(general)) << '"' << t << '"';
    ASSERT_EQ(number::parse_i64(t), number::detail::parse_i64_general(t)) << '"' << t << '"';
  }
}

TEST(FastPaths, EntryViewsFindWhatTheCopyingSearchFinds) {
  std::mt19937 gen(99);
  const std::vector<std::string> pieces = {"[mesh]", "[Mesh]", "[LOD]", "[lod]", "[matl_noZwrite]", "[MATL]",
                                           "[my_Block]", "[a]b]", "[]", "end", "End", "1,5", "",
                                           "-<DISABLED>-", "-<ENABLED>-", "[illumination_interior]",
                                           "[Some_Long_Unknown_Name_Of_Forty_Bytes_]"};
  static constexpr std::string_view words[] = {"end", "", "1,5"};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines;
    for (std::size_t n = gen() % 40; n > 0; --n) lines.push_back(pieces[gen() % pieces.size()]);
    const CfgFile file{"generated.cfg", Lines(lines)};
    for (KeywordMode mode : {KeywordMode::Plain, KeywordMode::HofLines, KeywordMode::AnyCase}) {
      const bool skip = round % 2 == 0;
      const std::span<const std::string_view> asked(words, round % 4);
      // Each search has a reader of its own, so the copying and the viewing form go through the
      // same lines in step without moving each other.
      CfgReader copying(file, mode, skip);
      CfgReader viewing(file, mode, skip);
      CfgReader keywords(file, mode, skip);
      CfgReader keyword_views(file, mode, skip);
      while (true) {
        const CfgEntry e = copying.next_entry(asked);
        const CfgEntryView v = viewing.next_entry_view(asked);
        ASSERT_EQ(e.kind, v.kind);
        ASSERT_EQ(e.keyword, v.keyword);
        ASSERT_EQ(e.word, v.word);
        ASSERT_EQ(copying.pos, viewing.pos);
        ASSERT_EQ(copying.entry_line, viewing.entry_line);
        const auto k = keywords.next_keyword();
        const auto kv = keyword_views.next_keyword_view();
        ASSERT_EQ(k.has_value(), kv.has_value());
        if (k) ASSERT_EQ(*k, *kv);
        ASSERT_EQ(keywords.pos, keyword_views.pos);
        // Words count as entries but not as keywords, so the first pair can need more steps. A
        // reader at its end is asked again until both pairs are done.
        if (e.kind == CfgEntry::End && !k) break;
      }
    }
  }
}

namespace {

// Names sharing their first or last eight bytes, of every length around the
// word sizes the table compares, and longer ones that differ only inside.
constexpr std::string_view kTableNames[] = {
    "a",         "ab",        "abc",        "abcd",        "abcdefg",       "abcdefgh",      "abcdefghi",
    "matl",      "matl_alpha", "matl_allcolor", "matl_texadress_mirror", "matl_texadress_mirroronce",
    "add_camera_reflexion", "add_camera_reflexion_2", "add_camera_reflexion_static",
    "couple_front", "couple_front_open_for_sound", "abcdefgh12345678", "abcdefgh1234567x",
    "abcdefgh_middle_12345678", "abcdefgh_widdle_12345678", "0", "",
};

}  // namespace

TEST(FastPaths, NameTableFindsWhatASearchFinds) {
  constexpr std::size_t kN = std::size(kTableNames);
  // Built at compile time, so the table's constructor has to work in a constant expression. Each
  // name's value is its index, which lets a hit be checked against the position std::find gives.
  static constexpr auto table = [] {
    NameTable<int, kN>::Row rows[kN]{};
    for (std::size_t i = 0; i < kN; ++i) rows[i] = {kTableNames[i], static_cast<int>(i)};
    return NameTable<int, kN>(rows);
  }();
  std::vector<std::string> probes;
  for (std::string_view n : kTableNames) {
    probes.emplace_back(n);
    probes.push_back(std::string(n) + "x");
    if (!n.empty()) probes.emplace_back(n.substr(1));
    // The table goes by exact case, so "MATL" has to be missed; "0" has no letter to raise and is
    // found.
    if (!n.empty()) probes.push_back(with_case(n, true));
  }
  for (const std::string& name : keyword_names()) probes.push_back(name);
  for (const std::string& probe : probes) {
    const int* found = table.find(probe);
    const auto* at = std::find(std::begin(kTableNames), std::end(kTableNames), probe);
    if (at == std::end(kTableNames)) {
      EXPECT_EQ(found, nullptr) << probe;
    } else {
      ASSERT_NE(found, nullptr) << probe;
      EXPECT_EQ(*found, at - std::begin(kTableNames)) << probe;
    }
  }
}

TEST(FastPaths, CaseBlindEqualityAsAByteByByteComparison) {
  const auto by_bytes = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  };
  // Every length around the word size, each byte changed in turn: to its other
  // letter case, to its neighbour in the ASCII order, and to a byte above 0x7F.
  const std::string text = "Achse_MaxWidth_[Z]@`{z}\xC3\xA4" "0123456789";
  for (std::size_t n = 0; n <= text.size(); ++n) {
    const std::string a = text.substr(0, n);
    for (std::size_t i = 0; i < n; ++i) {
      // Flipping 0x20 turns "A" into "a", which must stay equal, but also "@" into "`" and "["
      // into "{", which are no letters and must differ.
      for (const char c : {static_cast<char>(a[i] ^ 0x20), static_cast<char>(a[i] + 1), '\xE4'}) {
        std::string b = a;
        b[i] = c;
        ASSERT_EQ(equals_ascii_nocase(a, b), by_bytes(a, b)) << a << " / " << b;
      }
    }
    // For n = 0 the loop above does not run, so this is the check of two empty texts.
    ASSERT_TRUE(equals_ascii_nocase(a, with_case(a, true)));
  }
}
