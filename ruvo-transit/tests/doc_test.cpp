/*
 * Pins down how transport documents are split into blocks and entries and how their texts become
 * values, by comparing `doc::parse` and its helpers with expected results. Syntax cases flatten
 * the parsed blocks and the collected issues into strings, so one comparison covers content, order
 * and line numbers. The getter test then queries a single parsed block, while the value tests call
 * the parsing functions directly on short texts. The last test checks how collected issues move
 * into a caller's list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "issue_text.hpp"
#include "ruvo_transit/doc.hpp"

using ruvo_transit::Issue;
using ruvo_transit::Issues;
using ruvo_transit::Point;
using transit_test::issue_texts;
namespace doc = ruvo_transit::doc;

namespace {

// Blocks as "[name]@line" followed by their entries as "key=value@line".
std::vector<std::string> shape_of(const std::vector<doc::Block>& blocks) {
  std::vector<std::string> out;
  for (const doc::Block& b : blocks) {
    out.push_back("[" + b.name + "]@" + std::to_string(b.line));
    for (const doc::Entry& e : b.entries) out.push_back(e.key + "=" + e.value + "@" + std::to_string(e.line));
  }
  return out;
}

// One input with everything it must produce. `what` labels a failed comparison, and each expected
// issue is written as E or W for error or warning, its line number, a space and the message.
struct SyntaxCase {
  const char* what;
  std::string text;
  std::vector<std::string> shape;
  std::vector<std::string> issues;
};

}  // namespace

TEST(TransitSyntax, BlocksEntriesAndTheirIssues) {
  const std::string bom = "\xEF\xBB\xBF";
  // Line numbers count every physical line, including blank and remark lines. Some literals are
  // split in two because a hex escape takes in every hex digit after it: "\x80" directly followed
  // by "30 s" would be read as one longer escape. In the remark case, `k //c` leaves an empty
  // value, but `k<tab>//c` keeps "//c", since only a space before the slashes starts a remark.
  const SyntaxCase cases[] = {
      {"byte-order marks at the start and on later lines",
       bom + "[Route]\r\n" + bom + "id R1\n" + bom + bom + "name Main\n",
       {"[route]@1", "id=R1@2", "name=Main@3"},
       {}},
      {"header names lose their case and spaces", "[Route]\n[ROUTE]\n[  Station  ]\n",
       {"[route]@1", "[route]@2", "[station]@3"},
       {}},
      {"remarks after a header raise nothing, other text a warning",
       "[route] // main line\n[route]   # second\n[route] extra words\n",
       {"[route]@1", "[route]@2", "[route]@3"},
       {"W3 text after the block name is ignored: extra words"}},
      {"an empty header", "[]\nid x\n", {"[]@1", "id=x@2"}, {}},
      {"only a spaced // starts a remark inside a line",
       "[station]\nname Central Station // main hall\nname Central//Station\ncolour 255 0 0 # red\n",
       {"[station]@1", "name=Central Station@2", "name=Central//Station@3", "colour=255 0 0 # red@4"},
       {}},
      {"the first spaced // cuts the line; a tab before // does not",
       "[a]\nk a/b //c //d\nk //c\nk\t//c\nk /\n",
       {"[a]@1", "k=a/b@2", "k=@3", "k=//c@4", "k=/@5"},
       {}},
      {"Unicode white space trims lines, names and values; broken UTF-8 stays",
       "\xE3\x80\x80[\xC2\xA0Route\xC2\xA0]\xE2\x80\x83\nname\xC2\xA0Nord\xC2\xA0\xE2\x80\x83\nk v\xC2\n",
       {"[route]@1", "name=Nord@2", "k=v\xC2@3"},
       {}},
      {"one-word lines, keys lower-cased, tabs and wide spaces between",
       "[x]\nFLAG\nKey\tvalue  \ndwell\xE3\x80\x80" "30 s\n",
       {"[x]@1", "flag=@2", "key=value@3", "dwell=30 s@4"},
       {}},
      {"each entry before the first header is a warning and is lost",
       "id a\n\nname b\n[route]\nid c",
       {"[route]@4", "id=c@5"},
       {"W1 text before the first [block] is ignored", "W3 text before the first [block] is ignored"}},
      {"a header without ] keeps the entries in the block before",
       "[route]\nid a\n[x\nname b\n",
       {"[route]@1", "id=a@2", "name=b@4"},
       {"E3 a block name is missing its ]"}},
      {"a header without ] before any block", "[x\nid a\n",
       {},
       {"E1 a block name is missing its ]", "W2 text before the first [block] is ignored"}},
      {"comment and blank lines, indented too, count for the numbering",
       "# top\n  // also\n\n\t[route]\n   id   r 1   \n",
       {"[route]@4", "id=r 1@5"},
       {}},
      {"a lone CR stays inside a line; a final CR LF opens no line", "[a]\nk x\ry\r\n",
       {"[a]@1", "k=x\ry@2"},
       {}},
  };
  for (const SyntaxCase& c : cases) {
    // A fresh collector for each case keeps the issues of one input out of the next comparison.
    Issues issues("routes.cfg");
    const auto blocks = doc::parse(c.text, issues);
    EXPECT_EQ(shape_of(blocks), c.shape) << c.what;
    EXPECT_EQ(issue_texts(issues.issues), c.issues) << c.what;
    for (const Issue& i : issues.issues) EXPECT_EQ(i.file, "routes.cfg") << c.what;
  }
}

TEST(TransitSyntax, GettersReadTheFirstEntryOfAKey) {
  Issues issues("x.cfg");
  const auto blocks = doc::parse(
      "[station]\nName Central\nname Second\nvia A, B\nVIA C;D E\nspeed 50 km/h\nwait 4 min\n"
      "len 1,5 km\nlive Yes\nw  2,5 rest\nw2 x\npos 10 x +20 30 40\nbad 10 20\n",
      issues);
  // Stops the test here if the count is wrong, because the next line indexes the first block.
  ASSERT_EQ(blocks.size(), 1U);
  const doc::Block& b = blocks[0];
  EXPECT_EQ(b.get("name"), "Central");
  EXPECT_EQ(b.get("NAME"), "Central");
  // `get` tells an absent key from an empty value; `str` gives an empty text for an absent one,
  // which is how a station without an id comes to be reported.
  EXPECT_EQ(b.get("missing"), std::nullopt);
  EXPECT_EQ(b.str("missing"), "");
  ASSERT_EQ(b.all("name").size(), 2U);
  EXPECT_EQ(b.all("name")[1]->line, 3U);
  EXPECT_EQ(b.line_of("via"), 4U);
  // An absent key falls back to the line of the block's header, here 1, so a message still points
  // into the right block.
  EXPECT_EQ(b.line_of("missing"), 1U);
  // Unlike `get`, `list` joins the entries of every `via` line in file order. The second argument
  // decides whether spaces also separate: false cuts "D E" in two, true keeps it whole.
  EXPECT_EQ(b.list("via", false), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(b.list("via", true), (std::vector<std::string>{"A", "B", "C", "D E"}));
  EXPECT_FLOAT_EQ(*b.speed("speed"), 13.888889F);
  EXPECT_EQ(b.seconds("wait"), 240.0F);
  EXPECT_EQ(b.metres("len"), 1500.0F);
  EXPECT_EQ(b.flag("live"), true);
  // Only the first word is read, with a comma accepted as decimal point: "2,5 rest" gives 2.5,
  // while "x" gives nothing.
  EXPECT_EQ(b.f32("w"), 2.5F);
  EXPECT_EQ(b.f32("w2"), std::nullopt);
  EXPECT_EQ(b.f32("missing"), std::nullopt);
  // The word "x" is skipped and the three numbers left form the point; `bad` has just two numbers
  // and so gives none.
  EXPECT_EQ(b.vec3("pos"), (Point{10, 20, 30}));
  EXPECT_EQ(b.vec3("bad"), std::nullopt);
  EXPECT_TRUE(issues.issues.empty());
}

TEST(TransitValues, UnitsClocksFlagsAndNumbers) {
  using F = std::optional<float>;
  // The function pointer lets speed, duration, length, clock and plain number readers share one
  // table. An empty `F{}` means the text must be refused.
  struct Case {
    F (*read)(std::string_view);
    const char* text;
    F want;
  };
  // Results are in metres, seconds and metres per second: 50 km/h is 50 / 3.6 = 13.888889, and 1,5
  // h is 1.5 * 3600 = 5400. Clock hours may pass 24, so 25:00 is 90000, but minutes stop at 59.
  // `num` accepts an exponent where `parse_length` refuses one.
  const Case cases[] = {
      {doc::parse_speed, "50", 13.888889F},       {doc::parse_speed, "50 km/h", 13.888889F},
      {doc::parse_speed, "50km/h", 13.888889F},   {doc::parse_speed, "50 KPH", 13.888889F},
      {doc::parse_speed, "50 m/s", 50.0F},        {doc::parse_speed, "50 mph", 22.352F},
      {doc::parse_speed, "50 knots", F{}},        {doc::parse_speed, "km/h", F{}},
      {doc::parse_duration, "4 min", 240.0F},     {doc::parse_duration, "4m", 240.0F},
      {doc::parse_duration, "150", 150.0F},       {doc::parse_duration, "150 s", 150.0F},
      {doc::parse_duration, "1,5 h", 5400.0F},    {doc::parse_duration, "4 minutes", F{}},
      {doc::parse_length, "1.5 km", 1500.0F},     {doc::parse_length, "25cm", 0.25F},
      {doc::parse_length, "3 ft", F{}},           {doc::parse_length, " -2 MM ", -0.002F},
      {doc::parse_length, "1e3 m", F{}},          {doc::parse_length, "1e3", F{}},
      {doc::parse_length, "+4", 4.0F},            {doc::parse_length, "1,2,3 m", F{}},
      // A conversion past the float range is no length.
      {doc::parse_length, "300000000000000000000000000000000000000 km", F{}},
      {doc::parse_clock, "05:30", 19800.0F},      {doc::parse_clock, "5:30:45", 19845.0F},
      {doc::parse_clock, "25:00", 90000.0F},      {doc::parse_clock, " 25 : 10 ", 90600.0F},
      {doc::parse_clock, "5", F{}},               {doc::parse_clock, "05:60", F{}},
      {doc::parse_clock, "-1:00", F{}},           {doc::parse_clock, "5:30:45:1", F{}},
      {doc::parse_clock, "5:30:", F{}},           {doc::parse_clock, "5,5:00", F{}},
      {doc::parse_clock, "inf:00", F{}},          {doc::parse_clock, "1e38:00", F{}},
      {doc::num, "inf", F{}},                     {doc::num, "nan", F{}},
      {doc::num, "-infinity", F{}},               {doc::num, " 1", F{}},
      {doc::num, "1 ", F{}},                      {doc::num, "+5", 5.0F},
      {doc::num, "+-5", F{}},                     {doc::num, "1,5", 1.5F},
      {doc::num, ".5", 0.5F},                     {doc::num, "5.", 5.0F},
      {doc::num, "-2.5e2", -250.0F},              {doc::num, "1e", F{}},
      {doc::num, "0x10", F{}},                    {doc::num, "", F{}},
      {doc::num, "1e39", F{}},                    {doc::num, "1e-50", 0.0F},
  };
  for (const Case& c : cases) {
    const F got = c.read(c.text);
    // Must hold before the values are compared, since reading an empty optional is undefined. Once
    // it holds, checking `got` alone covers `want` too.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << '"' << c.text << '"';
    if (got) EXPECT_FLOAT_EQ(*got, *c.want) << '"' << c.text << '"';
  }

  // An unknown word gives no value instead of false, which leaves the default to the caller, as
  // `read_platform` does with `value_or(false)`.
  const std::pair<const char*, std::optional<bool>> flags[] = {
      {" Yes ", true}, {"OFF", false}, {"1", true}, {"false", false}, {"2", std::nullopt}, {"enabled", std::nullopt}};
  for (const auto& [text, want] : flags) EXPECT_EQ(doc::flag(text), want) << text;

  const auto unit = doc::number_and_unit("  50  KM/H ");
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->number, 50.0F);
  EXPECT_EQ(unit->unit, "km/h");
}

TEST(TransitValues, ListsSplitAtCommasSemicolonsAndMaybeSpaces) {
  EXPECT_EQ(doc::split_list("a, b;c  d", false), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(doc::split_list("a, b;c  d", true), (std::vector<std::string>{"a", "b", "c  d"}));
  // Empty items are dropped, so separators alone give an empty list, not a list of empty texts.
  EXPECT_EQ(doc::split_list(" ,;; ,", false), std::vector<std::string>{});
  EXPECT_EQ(doc::split_list("Nord\xC2\xA0" "Platz,x", true), (std::vector<std::string>{"Nord\xC2\xA0Platz", "x"}));
  // The no-break space counts as white space here and cuts the text, while the line above keeps it
  // inside the item unchanged.
  EXPECT_EQ(doc::split_list("Nord\xC2\xA0" "Platz", false), (std::vector<std::string>{"Nord", "Platz"}));
}

TEST(TransitValues, IssuesKeepTheirOrderWhenAppended) {
  Issues issues("a.cfg");
  issues.warn(2, "first");
  issues.error(0, std::string("second"));
  // An entry already in the target shows that appending neither replaces nor reorders what other
  // documents reported.
  std::vector<Issue> all{Issue{"before.cfg", "earlier", 1, true}};
  issues.append_to(all);
  EXPECT_EQ(all, (std::vector<Issue>{Issue{"before.cfg", "earlier", 1, true}, Issue{"a.cfg", "first", 2, false},
                                     Issue{"a.cfg", "second", 0, true}}));
  // The collector is left empty, so appending it again would not report the same issues twice.
  EXPECT_TRUE(issues.issues.empty());
}
