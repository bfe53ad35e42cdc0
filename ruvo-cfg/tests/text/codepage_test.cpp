/*
 * Checks how text in old code pages is detected, decoded and encoded, and how alternative
 * spellings of garbled file names are derived. Detection is tested with hand-picked texts and then
 * against a slow reference written one rule at a time, on random texts and on systematic UTF-8
 * edge cases. The conversion tables are compared with the system's iconv, and round trips show
 * that encoding undoes decoding. The name variants build on both directions: a name is encoded in
 * one page and its bytes are read in another.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/codepage_tables.hpp"
#include "ruvo_cfg/codepage.hpp"
#include "ruvo_testing/fixtures.hpp"

using namespace ruvo_cfg;
using ruvo_testing::bytes;

namespace {

struct DetectCase {
  const char* what;
  std::string text;
  CodePage expected;
};

TEST(CodePageDetect, Rules) {
  // Some literals are split after an escape because a hex escape swallows every hex digit behind
  // it: "\xDF" followed directly by "e" would be read as one oversized number.
  const DetectCase cases[] = {
      {"ASCII", "plain text", CodePage::Windows1252},
      {"empty", "", CodePage::Windows1252},
      {"valid UTF-8", "\xC5\x81\xC3\xB3" "d\xC5\xBA", CodePage::Utf8},
      // Cyrillic test
      {"Russian sentence", "\xC0\xE2\xF2\xEE\xE1\xF3\xF1 \xE5\xE4\xE5\xF2 \xEF\xEE \xE3\xEE\xF0\xEE\xE4\xF3",
       CodePage::Windows1251},
      {"German umlauts stay short of a run", "Gr\xF6\xDF" "e \xFC" "ber Stra\xDF" "e, sch\xF6n", CodePage::Windows1252},
      {"run reaching the end counts", "ab\xC0\xC1\xC2", CodePage::Windows1251},
      {"A8 and B8 are Cyrillic-class", "x\xA8\xB8\xE0 y", CodePage::Windows1251},
      {"run sum exactly half the class", "\xC0\xC1\xC2 \xC0 \xC0 \xC0", CodePage::Windows1251},
      {"run sum below half the class", "\xC0\xC1\xC2 \xC0 \xC0 \xC0 \xC0", CodePage::Windows1252},
      {"runs of two do not count", "x\xC0\xC1 y\xC2\xC3 z", CodePage::Windows1252},
      // first Central European test
      {"Polish, two letters in word position", "\xA3\xF3" "d\x9F jest pe\xB3na", CodePage::Windows1250},
      {"Polish, only one", "\xA3\xF3" "d\x9F", CodePage::Windows1252},
      {"between needs a letter on both sides", "\x9C" "a b\x9C \xB3", CodePage::Windows1252},
      // second Central European test
      {"Czech r-caron between letters", "D\xF8" "evo a p\xF8" "ece", CodePage::Windows1250},
      {"Danish o-slash twice, no a-ring or ae", "S\xF8ren k\xF8rer hjem", CodePage::Windows1250},
      {"Danish with more a-ring and ae", "S\xF8ren k\xF8rer p\xE5 \xE6" "ble og \xE5l", CodePage::Windows1252},
      // third test and the caron rules
      {"Croatian", "Ku\xE6" "a, \xE8" "a\x9A" "a, \x9Euti \xF0" "ak", CodePage::Windows1250},
      {"Croatian with e-acute", "Ku\xE6" "a, \xE8" "a\x9A" "a, \x9Euti \xF0" "ak, caf\xE9", CodePage::Windows1252},
      {"caron byte without third-test letters", "\x9Auma je lepa", CodePage::Windows1252},
      {"third-test letter without caron bytes", "Ku\xE6" "a je lepa", CodePage::Windows1252},
  };
  for (const auto& c : cases) EXPECT_EQ(codepage::detect(c.text), c.expected) << c.what;
}

TEST(CodePageDetect, WesternAccentList) {
  // This text gets as far as the last rule: 0xE6 stands between letters and there are caron bytes.
  // The blank at the end isolates the byte added below, so it joins no run and no count that
  // depends on neighbours; only the Western rule can change the result.
  const std::string croatian = "Ku\xE6" "a, \xE8" "a\x9A" "a, \x9Euti \xF0" "ak ";
  // The bytes here are the ends of the ranges in the Western rule, and the second list holds the
  // gaps between them, so a range that is off by one shows up.
  const unsigned western[] = {0xC0, 0xC5, 0xC7, 0xC9, 0xCF, 0xD1, 0xD6, 0xD8, 0xDD,
                              0xE0, 0xE5, 0xE7, 0xE9, 0xEF, 0xF1, 0xF6, 0xF8, 0xFD, 0xFF};
  const unsigned others[] = {0xC6, 0xC8, 0xD0, 0xD7, 0xDE, 0xDF, 0xE6, 0xE8, 0xF0, 0xF7, 0xFE};
  for (unsigned b : western) {
    EXPECT_EQ(codepage::detect(croatian + bytes({b})), CodePage::Windows1252) << std::hex << b;
  }
  for (unsigned b : others) {
    EXPECT_EQ(codepage::detect(croatian + bytes({b})), CodePage::Windows1250) << std::hex << b;
  }
}

// The rules as written, one plain scan per rule, to check the single-pass
// detection against on many small texts.
CodePage reference_detect(const std::string& text) {
  // Plain char may be signed, and a byte such as 0xC0 would then compare as negative.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t n = text.size();
  const auto letter = [&](std::size_t i) {
    const unsigned b = at(i);
    // Bytes from 0x80 to 0xBF are not letters here, even those the rules below look for. Two of
    // them side by side therefore do not support each other.
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0xC0;
  };
  const auto followed = [&](std::size_t i) { return i + 1 < n && letter(i + 1); };
  // The test for i > 0 comes first, so i - 1 cannot wrap around at the start of the text.
  const auto between = [&](std::size_t i) { return i > 0 && followed(i) && letter(i - 1); };
  const auto in = [](unsigned b, std::initializer_list<unsigned> set) {
    return std::find(set.begin(), set.end(), b) != set.end();
  };
  // This also catches the empty text, for which all_of is true. It has to come before the UTF-8
  // test, which ASCII would pass as well.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return CodePage::Windows1252;
  }
  // The decoder replaces whatever is malformed, so the text comes back unchanged only if it was
  // proper UTF-8.
  if (codepage::decode_as(CodePage::Utf8, text) == text) return CodePage::Utf8;
  std::size_t cls = 0, run_sum = 0, run = 0;
  // Goes one step past the end so that a run reaching the last byte is still closed and counted,
  // as in "ab" followed by three Cyrillic-class bytes.
  for (std::size_t i = 0; i <= n; ++i) {
    if (i < n && (at(i) == 0xA8 || at(i) == 0xB8 || at(i) >= 0xC0)) {
      ++cls;
      ++run;
    } else {
      if (run >= 3) run_sum += run;
      run = 0;
    }
  }
  // Runs of three or more must make up at least half of the class. One run of three plus three
  // single bytes gives 2 * 3 >= 6 and passes; a fourth single byte makes it 6 >= 7 and fails.
  if (run_sum >= 3 && 2 * run_sum >= cls) return CodePage::Windows1251;
  std::size_t ce1 = 0, ce2 = 0, nordic = 0, ce3 = 0;
  bool caron = false, western = false;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned b = at(i);
    // Bytes of the first set need just a letter after them, so they may begin a word; those of the
    // second need one on both sides. The other two counts are built in the same way.
    ce1 += (in(b, {0x8C, 0x8F, 0xA3, 0xA5, 0xAF}) && followed(i)) || (in(b, {0x9C, 0x9F, 0xB3, 0xB9}) && between(i));
    ce2 += (in(b, {0x8D, 0xBC, 0xCC, 0xD2, 0xD8, 0xD9}) && followed(i)) ||
           (in(b, {0x9D, 0xBE, 0xBF, 0xEC, 0xF2, 0xF8, 0xF9}) && between(i));
    // Counted wherever they stand, since this number only weighs against ce2.
    nordic += in(b, {0xC5, 0xC6, 0xE5, 0xE6});
    ce3 += (in(b, {0xC6, 0xC8, 0xD0}) && followed(i)) || (in(b, {0xE6, 0xE8, 0xF0}) && between(i));
    caron = caron || in(b, {0x8A, 0x8E, 0x9A, 0x9E});
    // The gaps in these ranges leave out the bytes that ce3 counts, so Croatian text does not rule
    // itself out.
    western = western || (b >= 0xC0 && b <= 0xC5) || b == 0xC7 || (b >= 0xC9 && b <= 0xCF) ||
              (b >= 0xD1 && b <= 0xD6) || (b >= 0xD8 && b <= 0xDD) || (b >= 0xE0 && b <= 0xE5) || b == 0xE7 ||
              (b >= 0xE9 && b <= 0xEF) || (b >= 0xF1 && b <= 0xF6) || (b >= 0xF8 && b <= 0xFD) || b == 0xFF;
  }
  // In the Polish sample 0xA3 before a letter and 0xB3 inside a word make two. The 0x9F at the end
  // of its word does not count, which is why the first word alone falls short.
  if (ce1 >= 2) return CodePage::Windows1250;
  // "Søren kører hjem" has two hits and no Nordic bytes, so it passes as Central European. The
  // longer Danish sample has two against three and goes on to the rules below.
  if (ce2 >= 2 && ce2 > nordic) return CodePage::Windows1250;
  // From here on, three things must come together: a ce3 letter in position, a caron byte anywhere
  // and no Western accent. If one is lacking, the answer is windows-1252.
  if (ce3 == 0) return CodePage::Windows1252;
  if (!caron) return CodePage::Windows1252;
  if (western) return CodePage::Windows1252;
  return CodePage::Windows1250;
}

TEST(CodePageDetect, AgreesWithTheRulesAsWritten) {
  // Letters, breakers and every byte some rule names, in texts long enough to
  // cross several eight-byte words.
  const std::string alphabet = bytes({'a', 'Z', ' ', '.', 0x80, 0x8A, 0x8C, 0x8D, 0x9A, 0x9C, 0x9D, 0xA3, 0xA8,
                                      0xB3, 0xB8, 0xBF, 0xC0, 0xC5, 0xC6, 0xC8, 0xD0, 0xD8, 0xE6, 0xE8, 0xE9, 0xF0,
                                      0xF8, 0xFE, 0xFF});
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 39, which covers the empty text and ends at different places within a
    // word.
    std::string text(rng() % 40, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    ASSERT_EQ(codepage::detect(text), reference_detect(text)) << ::testing::PrintToString(text);
  }
}

TEST(CodePageDetect, Utf8OnlyWhenWellFormed) {
  // Every sequence of up to four boundary bytes, at the start and across the
  // end of an eight-byte word, against the replacing decoder's verdict.
  const unsigned edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                            0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  std::vector<std::string> tails = {""};
  for (int len = 1; len <= 4; ++len) {
    std::vector<std::string> longer;
    for (const std::string& t : tails) {
      // Only the strings of the previous round are extended. Extending the shorter ones again
      // would produce duplicates. With 25 values, the four rounds and the empty string make 406901
      // tails.
      if (static_cast<int>(t.size()) != len - 1) continue;
      for (unsigned b : edges) longer.push_back(t + static_cast<char>(b));
    }
    // Added after the inner loop, because growing the vector while iterating over it would
    // invalidate the iterators.
    tails.insert(tails.end(), longer.begin(), longer.end());
  }
  for (const std::string& tail : tails) {
    // The prefix is six bytes long, so a tail of three or four bytes crosses the boundary after
    // the eighth.
    for (const std::string& text : {tail, "prefix" + tail}) {
      const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      const bool well_formed = codepage::decode_as(CodePage::Utf8, text) == text;
      ASSERT_EQ(codepage::detect(text) == CodePage::Utf8, !ascii && well_formed) << ::testing::PrintToString(text);
    }
  }
}

TEST(CodePageDecode, AsciiIsCopiedAndDetectedTextDecoded) {
  EXPECT_EQ(codepage::decode("a\tb\r\n"), "a\tb\r\n");
  // Seven bytes in a row from 0xC0 upwards settle on windows-1251 without the caller naming it.
  EXPECT_EQ(codepage::decode("\xC0\xE2\xF2\xEE\xE1\xF3\xF1"), "\xD0\x90\xD0\xB2\xD1\x82\xD0\xBE\xD0\xB1\xD1\x83\xD1\x81");
  // No rule responds to 0x80, so the text falls through to windows-1252, where that byte is the
  // euro sign.
  EXPECT_EQ(codepage::decode("\x80 5"), "\xE2\x82\xAC 5");
  EXPECT_EQ(codepage::decode_as(CodePage::Windows1250, "\x9C\xB9"), "\xC5\x9B\xC4\x85");
  // windows-1251 assigns nothing to 0x98; it becomes the control character U+0098, so no byte is
  // lost in decoding.
  EXPECT_EQ(codepage::decode_as(CodePage::Windows1251, "\x98\xFF"), "\xC2\x98\xD1\x8F");
  EXPECT_EQ(codepage::decode_as(CodePage::Utf8, "a\xFF"), "a\xEF\xBF\xBD");
}

// The tables agree with the system's converters wherever those know the byte;
// where they refuse it, the byte is the C1 control of the same value.
std::optional<char32_t> system_decode(const char* charset, unsigned char byte) {
  // Naming the byte order keeps iconv from writing a byte order mark first, which the length check
  // below would take for a failure.
  iconv_t h = iconv_open("UTF-32LE", charset);
  if (h == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  std::size_t il = 1;
  std::size_t ol = sizeof out;
  const std::size_t r = iconv(h, &ip, &il, &op, &ol);
  iconv_close(h);
  // Of the eight bytes offered, exactly four must be left, meaning that one byte became one
  // character.
  if (r == static_cast<std::size_t>(-1) || ol != 4) return std::nullopt;
  // Put together from the lowest byte up, which gives the right value whatever the machine's own
  // byte order.
  return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
}

TEST(CodePageTables, MatchSystemConverters) {
  const struct {
    const char* charset;
    const codepage::Single* table;
  } pages[] = {
      {"CP437", &codepage::CP437},
      {"CP852", &codepage::CP852},
      {"IBM866", &codepage::tables::kIbm866},
      {"WINDOWS-1250", &codepage::tables::kWindows1250},
      {"WINDOWS-1251", &codepage::tables::kWindows1251},
      {"WINDOWS-1252", &codepage::tables::kWindows1252},
      {"WINDOWS-1254", &codepage::tables::kWindows1254},
  };
  for (const auto& page : pages) {
    // Makes sure that the system knows the charset. Otherwise every lookup below would come back
    // empty and the table would be compared with bare byte values.
    ASSERT_TRUE(system_decode(page.charset, 'A').has_value()) << page.charset;
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
      const std::optional<char32_t> sys = system_decode(page.charset, static_cast<unsigned char>(b));
      // The table holds the upper half only, so byte 0x80 is at index 0. A byte that the system
      // refuses is expected to stand for itself.
      EXPECT_EQ(page.table->upper[b - 0x80], sys.value_or(b)) << page.charset << " byte " << std::hex << b;
    }
  }
}

TEST(Single, DecodeAndEncode) {
  EXPECT_EQ(codepage::CP437.decode("x\x81"), "x\xC3\xBC");
  EXPECT_EQ(codepage::CP437.encode("x\xC3\xBC"), "x\x81");
  EXPECT_EQ(codepage::CP852.encode("\xC3\xBC"), "\x81");
  EXPECT_EQ(codepage::CP852.encode("\xC5\x82"), "\x88");
  EXPECT_EQ(codepage::CP437.encode("\xC5\x82"), std::nullopt);
  EXPECT_EQ(codepage::CP437.encode("plain"), "plain");
  EXPECT_EQ(codepage::CP437.encode("\xFC"), std::nullopt);  // not UTF-8
  // Every upper-half character encodes back to the first byte that holds it.
  for (const codepage::Single* t : {&codepage::CP437, &codepage::CP852}) {
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
      const std::string ch = t->decode(bytes({b}));
      const std::optional<std::string> back = t->encode(ch);
      ASSERT_TRUE(back.has_value());
      // If a table holds a character twice, encoding returns the lower byte, so the expected value
      // is searched for and not taken from b.
      const auto first = std::find(t->upper.begin(), t->upper.end(), t->upper[b - 0x80]) - t->upper.begin();
      EXPECT_EQ(*back, bytes({static_cast<unsigned>(0x80 + first)}));
    }
  }
}

struct EncodeCase {
  const char* what;
  CodePage page;
  std::string text;
  std::optional<std::string> bytes;  // none: refused
  // Read only when bytes is empty, so the rows that succeed can leave it out.
  const char* error = "";
};

TEST(CodePageEncode, Cases) {
  // Positions in the messages count bytes from 0 and point at the start of the offending
  // character: after "ab" that is byte 2. A lead byte without its following byte is reported at
  // the lead byte. The first character that cannot be encoded fails the whole text; nothing is
  // substituted.
  const EncodeCase cases[] = {
      {"ASCII in every page", CodePage::Windows1252, "Line 5\r\n", "Line 5\r\n"},
      {"ASCII in UTF-8", CodePage::Utf8, "Line 5", "Line 5"},
      {"UTF-8 kept as it is", CodePage::Utf8, "\xD0\x96\xCE\xA9", "\xD0\x96\xCE\xA9"},
      {"German in windows-1252", CodePage::Windows1252, "Stra\xC3\x9F" "e \xE2\x82\xAC", "Stra\xDF" "e \x80"},
      {"Polish in windows-1250", CodePage::Windows1250, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xA3\xF3" "d\x9F"},
      {"Cyrillic in windows-1251", CodePage::Windows1251, "\xD0\x96\xD1\x8F", "\xC6\xFF"},
      {"a C1 control the table maps", CodePage::Windows1252, "\xC2\x81", "\x81"},
      {"Cyrillic has no byte in windows-1252", CodePage::Windows1252, "ab\xD0\x96", std::nullopt,
       "U+0416 at byte 2 has no encoding in windows-1252"},
      {"Polish \u0141 has none in windows-1251", CodePage::Windows1251, "\xC5\x81", std::nullopt,
       "U+0141 at byte 0 has no encoding in windows-1251"},
      {"an emoji in none of them", CodePage::Windows1250, "x\xF0\x9F\x9A\x8C", std::nullopt,
       "U+1F68C at byte 1 has no encoding in windows-1250"},
      {"broken UTF-8 in a single-byte page", CodePage::Windows1252, "ok\xFF", std::nullopt,
       "the text is not UTF-8 at byte 2"},
      {"broken UTF-8 in UTF-8", CodePage::Utf8, "ok\xC3(", std::nullopt, "the text is not UTF-8 at byte 2"},
  };
  for (const EncodeCase& c : cases) {
    const Result<std::string> got = codepage::encode(c.page, c.text);
    if (c.bytes) {
      ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error().message;
      EXPECT_EQ(*got, *c.bytes) << c.what;
    } else {
      // Must stop the test on failure, as the lines below read the error, which exists only in a
      // refused result.
      ASSERT_FALSE(got.has_value()) << c.what;
      EXPECT_EQ(got.error().message, c.error) << c.what;
      EXPECT_EQ(got.error().kind, ErrorKind::InvalidData) << c.what;
    }
  }
}

// Every byte of the three windows pages decodes to a character that encodes
// back to that same byte: the WHATWG tables hold no character twice.
TEST(CodePageEncode, InvertsEveryByteOfTheWindowsPages) {
  for (const CodePage page : {CodePage::Windows1250, CodePage::Windows1251, CodePage::Windows1252}) {
    std::string all;
    for (unsigned b = 0; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
    // The page is named explicitly because detection would choose one itself. Unassigned bytes
    // decode to control characters, which is what lets all 256 come back.
    const std::string text = codepage::decode_as(page, all);
    const Result<std::string> back = codepage::encode(page, text);
    ASSERT_TRUE(back.has_value()) << codepage::name(page) << ": " << back.error().message;
    EXPECT_EQ(*back, all) << codepage::name(page);
  }
}

TEST(NameVariants, AsciiAndUnencodableNamesHaveNone) {
  EXPECT_TRUE(codepage::name_variants("bus_01.o3d").empty());
  EXPECT_TRUE(codepage::name_variants("").empty());
  EXPECT_TRUE(codepage::name_variants("\xFC" "ber.bmp").empty());  // raw bytes, not UTF-8
  EXPECT_TRUE(codepage::name_variants("\xE2\x98\x83").empty());     // a snowman is in no source
}

TEST(NameVariants, OrderSkippedSourcesAndDuplicates) {
  // Only windows-1251 encodes a Cyrillic name; windows-1254 reads its bytes as
  // windows-1252 does, and an odd last lead byte makes every multi-byte target fail.
  const std::vector<std::string> expected = {"\xD1\x84\xD1\x8E\xD1\x8C", "\xC3\xA4\xC3\xAE\xC4\x9B",
                                             "\xC3\xA4\xC3\xAE\xC3\xAC", "\xCE\xA3\xCE\xB5\xE2\x88\x9E"};
  EXPECT_EQ(codepage::name_variants("\xD0\xB4\xD0\xBE\xD0\xBC"), expected);

  // CP437 bytes come first, read in target order: IBM866, windows-1251, windows-1250.
  const std::vector<std::string> fur = codepage::name_variants("f\xC3\xBCr");
  ASSERT_GE(fur.size(), 3u);
  EXPECT_EQ(fur[0], "f\xD0\x91r");
  EXPECT_EQ(fur[1], "f\xD0\x83r");
  EXPECT_EQ(fur[2], "f\xC2\x81r");
}

TEST(NameVariants, MultiByteTargets) {
  // The names are what double-byte text looks like when read one byte at a time. For GBK, the two
  // letters are the windows-1252 bytes C4 E3, which together form a single Chinese character.
  const struct {
    const char* what;
    std::string name;
    std::string variant;
  } cases[] = {
      {"GBK", "\xC3\x84\xC3\xA3", "\xE4\xBD\xA0"},
      {"Shift_JIS", "\xE2\x80\x9A\xC2\xA0", "\xE3\x81\x82"},
      {"Big5", "\xC2\xA4@", "\xE4\xB8\x80"},
      {"EUC-KR", "\xC2\xB0\xC2\xA1", "\xEA\xB0\x80"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> v = codepage::name_variants(c.name);
    // Other readings of the same bytes are listed too, so the test asks that the variant is
    // present, not where it stands.
    EXPECT_NE(std::find(v.begin(), v.end(), c.variant), v.end()) << c.what;
  }
}

TEST(NameVariants, NeverTheNameNorReplacementNorTwice) {
  const std::string names[] = {"f\xC3\xBCr", "\xC3\x84\xC3\xA3", "Stra\xC3\x9F" "e.bmp", "\xC5\x81\xC3\xB3" "d\xC5\xBA",
                               "\xC3\xA9t\xC3\xA9", "\xE2\x80\x9A\xC2\xA0", "\xC2\xB0\xC2\xA1\xC2\xB0\xC2\xA1"};
  for (const auto& name : names) {
    const std::vector<std::string> v = codepage::name_variants(name);
    EXPECT_FALSE(v.empty()) << name;
    EXPECT_LE(v.size(), 50u);
    for (std::size_t i = 0; i < v.size(); ++i) {
      EXPECT_NE(v[i], name);
      // A replacement character would mean that the bytes did not fit the target page, and such a
      // reading must be dropped.
      EXPECT_EQ(v[i].find("\xEF\xBF\xBD"), std::string::npos) << v[i];
      EXPECT_EQ(std::count(v.begin(), v.end(), v[i]), 1) << v[i];
    }
  }
}

}  // namespace
