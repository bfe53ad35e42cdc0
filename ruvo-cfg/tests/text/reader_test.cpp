/*
 * Runs the keyword rules and CfgReader over small files built in memory from lists of lines, and
 * checks both the values read and where the reader stands afterwards. A reader moves forward
 * through its file: the one-line getters take a line per call, the searches pass over lines until
 * they find an entry, and the block readers collect lines up to a stop. Calls within a test depend
 * on their order, as each starts where the last one stopped. pos is an index from 0, while
 * entry_line counts from 1 and is 0 before an entry is found.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ruvo_cfg/reader.hpp"

using namespace ruvo_cfg;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

CfgFile file_of(const std::vector<std::string>& lines) { return CfgFile{"test.cfg", Lines(lines)}; }

constexpr auto Plain = KeywordMode::Plain;
constexpr auto Hof = KeywordMode::HofLines;
constexpr auto Any = KeywordMode::AnyCase;

}  // namespace

TEST(Keyword, SpellingOfTheGamesList) {
  struct Case {
    const char* name;
    std::optional<std::string_view> spelling;
  };
  const Case cases[] = {
      {"mesh", "mesh"},       {"MESH", "mesh"},          {"lod", "LOD"},
      {"Lod", "LOD"},         {"actuweather", "actuWeather"},  // first entry of the mixed table
      {"VFDMAXMIN", "VFDmaxmin"},                           // last entry of the mixed table
      {"0", "0"},             {"years", "years"},        {"matl_zbias", "matl_Zbias"},
      {"my_new_block", {}},   {"", {}},                  {"mes", {}},
      {"meshh", {}},          {" mesh", {}},
      // The longest names, and one letter beyond them.
      {"NO_MULTITHREADING_CALCULATE", "no_multithreading_calculate"},
      {"performance_minobjsizerefl", "performance_minObjSizeRefl"},
      {"no_multithreading_calculatex", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ruvo_spelling(c.name), c.spelling);
  }
}

TEST(Keyword, LinesInEachMode) {
  struct Case {
    std::string line;
    std::optional<std::string_view> plain, hof, any;
  };
  const std::nullopt_t no = std::nullopt;
  // "[ mesh]" is accepted because the blank belongs to the name, and " mesh" is not in the list.
  // In AnyCase the name keeps its written case, but trailing characters still make the line no
  // keyword.
  const Case cases[] = {
      {"[mesh]", "mesh", "mesh", "mesh"},
      {"[Mesh]", no, no, "Mesh"},
      {"[MESH]", no, no, "MESH"},
      {"[LOD]", "LOD", "LOD", "LOD"},
      {"[lod]", no, no, "lod"},
      {"[newanim]", "newanim", "newanim", "newanim"},
      {"[NewAnim]", no, no, "NewAnim"},
      {"[my_new_block]", "my_new_block", "my_new_block", "my_new_block"},
      {"[MY_New_Block]", "MY_New_Block", "MY_New_Block", "MY_New_Block"},
      {"[ mesh]", " mesh", " mesh", " mesh"},
      {"[mesh]  \"", no, "mesh", no},
      {"[mesh]\t\r\n", no, "mesh", no},
      {"[mesh] ", no, "mesh", no},
      {" [mesh]", no, no, no},
      {"[]", no, no, no},
      {"[", no, no, no},
      {"]", no, no, no},
      {"[a[b]", no, no, no},
      {"[a]b]", no, no, no},
      {"[]\"", no, no, no},
      {"\"", no, no, no},
      {"mesh", no, no, no},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(keyword_with(c.line, Plain), c.plain);
    EXPECT_EQ(keyword_with(c.line, Hof), c.hof);
    EXPECT_EQ(keyword_with(c.line, Any), c.any);
  }
}

TEST(Keyword, HofTrailingSet) {
  for (char c : std::string_view("\t\n\r \"")) EXPECT_TRUE(hof_trailing(c)) << int(c);
  // The length is given because a view built from the bare literal would end at the zero byte,
  // which is to be tested too.
  for (char c : std::string_view("'\v\f]x\0", 6)) EXPECT_FALSE(hof_trailing(c)) << int(c);
}

TEST(CfgReader, NextEntryLowersKeywordsAndMatchesWordsExactly) {
  const CfgFile f = file_of({"[Mesh]", "[mesh]", "[LOD]", "End", "end ", "ignored", "end", "[Custom_Name]"});
  CfgReader plain(f);
  CfgEntry e = plain.next_entry({"end"});
  EXPECT_TRUE(e.is_keyword("mesh"));
  EXPECT_EQ(plain.entry_line, 2u);
  EXPECT_TRUE(plain.next_entry({"end"}).is_keyword("lod"));
  e = plain.next_entry({"other", "end", "end"});
  EXPECT_EQ(e.kind, CfgEntry::Word);
  EXPECT_EQ(e.word, "end");
  EXPECT_EQ(plain.entry_line, 7u);
  EXPECT_TRUE(plain.next_entry().is_keyword("custom_name"));
  EXPECT_EQ(plain.next_entry().kind, CfgEntry::End);
  EXPECT_EQ(plain.entry_line, 8u);  // unchanged by the end
  EXPECT_EQ(plain.pos, f.lines.size());

  CfgReader any(f, Any);
  EXPECT_EQ(any.next_keyword(), "mesh");
  EXPECT_EQ(any.entry_line, 1u);
  EXPECT_EQ(any.next_keyword(), "mesh");
  EXPECT_EQ(any.next_keyword(), "lod");
  EXPECT_EQ(any.next_keyword(), "custom_name");
  EXPECT_EQ(any.next_keyword(), std::nullopt);
}

TEST(CfgReader, DisabledBlocks) {
  const std::string D = "-<DISABLED>-", E = "-<ENABLED>-";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool skip;
    std::vector<std::string> found;
  };
  // In "two blocks" the first marker hides [a], the next shows lines again, and the doubled
  // ENABLED changes nothing.
  const Case cases[] = {
      {"skipped", {D, "[mesh]", "end", E, "[light]"}, true, {"light"}},
      {"flag off", {D, "[mesh]", E, "[light]"}, false, {"mesh", "light"}},
      {"never enabled", {"[a]", D, "[mesh]", "[light]"}, true, {"a"}},
      {"marker last", {"[a]", D}, true, {"a"}},
      {"markers exact", {" -<DISABLED>-", "[mesh]", "-<disabled>-", "[light]"}, true, {"mesh", "light"}},
      {"two blocks", {D, "[a]", E, "[b]", D, "[c]", E, E, "[d]"}, true, {"b", "d"}},
      {"enabled first", {E, "[a]", D, E, "[b]"}, true, {"a", "b"}},
  };
  // Both searches go over the same lines and must find the same names, so the names in the table
  // are lower-case and no "end" stands outside a skipped block.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CfgFile f = file_of(c.lines);
    CfgReader r(f, Plain, c.skip);
    std::vector<std::string> found;
    for (CfgEntry e = r.next_entry({"end"}); e.kind != CfgEntry::End; e = r.next_entry({"end"})) {
      found.push_back(e.kind == CfgEntry::Keyword ? e.keyword : std::string(e.word));
    }
    EXPECT_EQ(found, c.found);
    // A block that is not enabled again is passed over to the end of the file, and the reader
    // stops at the line count, not beyond it.
    EXPECT_EQ(r.pos, f.lines.size());

    CfgReader written(f, Plain, c.skip);
    std::vector<std::string> names;
    while (const auto name = written.next_keyword_as_written()) names.emplace_back(*name);
    EXPECT_EQ(names, c.found);
    EXPECT_EQ(written.pos, f.lines.size());
  }
}

TEST(CfgReader, KeywordAsWritten) {
  const CfgFile f = file_of({"x", "[My_Block]", "[Mesh]", "[mesh]"});
  CfgReader r(f);
  EXPECT_EQ(r.next_keyword_as_written(), "My_Block");
  EXPECT_EQ(r.entry_line, 2u);
  EXPECT_EQ(r.next_keyword_as_written(), "mesh");  // [Mesh] is not the game's spelling
  EXPECT_EQ(r.next_keyword_as_written(), std::nullopt);
}

TEST(CfgReader, OneLineGetters) {
  // Each line belongs to one getter call below, in the same order.
  const CfgFile f = file_of({" text  \t", "  word\xE3\x80\x80", " TRUE ", "yes", "1", "tru", "3000000000", "-3000000000",
                             "-5", "12", "1e39", "3,5 m", "-1,25", "3.4028235e38", "abc"});
  CfgReader r(f);
  // str drops blanks at the end alone, word at both ends, the ideographic space included.
  EXPECT_EQ(r.str(), " text");
  EXPECT_EQ(r.word(), "word");
  EXPECT_TRUE(r.boolean());
  EXPECT_FALSE(r.boolean());
  EXPECT_TRUE(r.boolean());
  EXPECT_FALSE(r.boolean());
  // Values outside the type's range are clamped: i32 to its limits, usize to 0 for a negative
  // number. f32 gives 0 for one too large, as for 1e39.
  EXPECT_EQ(r.i32(), 2147483647);
  EXPECT_EQ(r.i32(), -2147483647 - 1);
  EXPECT_EQ(r.usize(), 0u);
  EXPECT_EQ(r.usize(), 12u);
  EXPECT_EQ(r.f32(), 0.0f);
  EXPECT_EQ(r.f32(), 3.5f);
  EXPECT_EQ(r.f64(), -1.25);
  EXPECT_EQ(r.f32(), std::numeric_limits<float>::max());
  EXPECT_EQ(r.i32(), 0);
  EXPECT_TRUE(r.at_end());
}

TEST(CfgReader, I64KeepsWhatI32Cuts) {
  const CfgFile f = file_of({"3000000000", " -9999999999 x", "12,7", "1e30", "abc"});
  CfgReader r(f);
  EXPECT_EQ(r.i64(), 3000000000);
  EXPECT_EQ(r.i64(), -9999999999);
  EXPECT_EQ(r.i64(), 12);
  EXPECT_EQ(r.i64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(r.i64(), 0);
  EXPECT_EQ(r.i64(), 0);  // past the end
}

TEST(CfgReader, FloatJustBeyondTheLargestRoundsDownOrToZero) {
  // The largest float is about 3.40282347e38, and half a step above it lies 3.402823568e38: the
  // first text is below that and rounds down, the second is above it and becomes 0.
  const CfgFile f = file_of({"3.40282356e38", "3.40282357e38", "-3.40282356e38", "-1e39"});
  CfgReader r(f);
  EXPECT_EQ(r.f32(), std::numeric_limits<float>::max());
  EXPECT_EQ(r.f32(), 0.0f);
  EXPECT_EQ(r.f32(), -std::numeric_limits<float>::max());
  EXPECT_EQ(r.f32(), 0.0f);
}

TEST(CfgReader, PastTheEndGivesEmptyValuesAndStopsOnePastTheEnd) {
  const CfgFile f = file_of({"7"});
  CfgReader r(f);
  EXPECT_EQ(r.i32(), 7);
  EXPECT_EQ(r.str(), "");
  // The first read past the end moves pos from 1 to 2; the calls after it leave it there.
  EXPECT_EQ(r.pos, 2u);
  EXPECT_EQ(r.word(), "");
  EXPECT_FALSE(r.boolean());
  EXPECT_EQ(r.f64(), 0.0);
  EXPECT_EQ(r.f32(), 0.0f);
  EXPECT_EQ(r.usize(), 0u);
  EXPECT_EQ(r.param_line(), "");
  EXPECT_THAT(r.i32_list(5), IsEmpty());
  EXPECT_THAT(r.rest_of_block(), IsEmpty());
  EXPECT_THAT(r.until("[end]"), IsEmpty());
  EXPECT_EQ(r.next_entry({"7"}).kind, CfgEntry::End);
  EXPECT_EQ(r.pos, 2u);

  const CfgFile empty = file_of({});
  CfgReader e(empty);
  EXPECT_EQ(e.param_line(), "");
  EXPECT_EQ(e.pos, 1u);
  EXPECT_EQ(e.next_keyword(), std::nullopt);
  EXPECT_EQ(e.entry_line, 0u);
}

TEST(CfgReader, ParamLineStopsAtKeywordLines) {
  const CfgFile f = file_of({"[mesh]", " a b ", "[Mesh]", "[light]"});
  CfgReader r(f);
  EXPECT_EQ(r.param_line(), "");
  // A keyword line gives an empty parameter and is not taken, so the next keyword search still
  // finds it.
  EXPECT_EQ(r.pos, 0u);
  EXPECT_EQ(r.next_keyword(), "mesh");
  EXPECT_EQ(r.param_line(), " a b ");
  EXPECT_EQ(r.param_line(), "[Mesh]");  // not a keyword in its spelling
  EXPECT_EQ(r.param_line(), "");
  EXPECT_EQ(r.next_keyword(), "light");
}

TEST(CfgReader, RestOfBlock) {
  const CfgFile f = file_of({"[text]", "one", "", "-<DISABLED>-", "end", "[Mesh]", "[mesh]", "x"});
  // Skipping is on, yet rest_of_block returns the DISABLED marker as a line like the others. It
  // stops before [mesh] without taking it, so a second call gives nothing.
  CfgReader r(f, Plain, true);
  ASSERT_EQ(r.next_keyword(), "text");
  EXPECT_THAT(r.rest_of_block(), ElementsAre("one", "", "-<DISABLED>-", "end", "[Mesh]"));
  EXPECT_THAT(r.rest_of_block(), IsEmpty());
  EXPECT_EQ(r.next_keyword(), "mesh");
  EXPECT_THAT(r.rest_of_block(), ElementsAre("x"));
  EXPECT_TRUE(r.at_end());
}

TEST(CfgReader, UntilTerminatorPerMode) {
  const std::vector<std::string> lines = {"a", "[mesh]", "[END]", "[end]\" ", "[end]", "b"};
  struct Case {
    KeywordMode mode;
    std::vector<std::string> before;
  };
  // The mode decides what equals the terminator: Plain wants the exact line, HofLines drops
  // trailing characters first, and AnyCase ignores letter case and so stops at [END].
  const Case cases[] = {
      {Plain, {"a", "[mesh]", "[END]", "[end]\" "}},
      {Hof, {"a", "[mesh]", "[END]"}},
      {Any, {"a", "[mesh]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const CfgFile f = file_of(lines);
    CfgReader r(f, c.mode);
    EXPECT_EQ(r.until("[end]"), c.before);
    // One more than the lines returned, as the terminator itself is taken; with none found, as
    // below, all lines come back and pos stays at the line count.
    EXPECT_EQ(r.pos, c.before.size() + 1);
  }
  const CfgFile f = file_of(lines);
  CfgReader r(f);
  EXPECT_EQ(r.until("missing"), lines);
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(r.pos, lines.size());
}

TEST(CfgReader, I32List) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::size_t count;
    std::vector<std::int32_t> list;
    std::size_t pos_after;
  };
  // The first count lines are read whatever they hold, then further lines as long as they are
  // integers. With count 3, "[mesh]", "" and "2,5" give 0, 0 and 2, "7" is added, and "8 9" stops
  // the list with pos at 4.
  const Case cases[] = {
      {"then integer lines", {"4", "-2", "x"}, 0, {4, -2}, 2},
      {"stops at empty", {"4", "", "5"}, 0, {4}, 1},
      {"counted lines read anything", {"[mesh]", "", "2,5", "7", "8 9"}, 3, {0, 0, 2, 7}, 4},
      {"lone minus, then plus stops", {" - ", " 3 ", "+4"}, 0, {0, 3}, 2},
      {"keyword stops", {"1", "[mesh]"}, 0, {1}, 1},
      {"clamped", {"99999999999", "-99999999999"}, 0, {2147483647, -2147483647 - 1}, 2},
      {"count cut to the lines left", {"1", "2"}, 1000, {1, 2}, 2},
      {"huge count", {"1"}, std::numeric_limits<std::size_t>::max(), {1}, 1},
      {"nothing", {}, 3, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CfgFile f = file_of(c.lines);
    CfgReader r(f);
    EXPECT_EQ(r.i32_list(c.count), c.list);
    // An empty file leaves pos at 0 even with a count of 3, unlike the one-line getters, which
    // step past the end.
    EXPECT_EQ(r.pos, c.pos_after);
  }
}
