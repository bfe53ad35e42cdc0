#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruvo_cfg/white_space.hpp"

using namespace ruvo_cfg;

TEST(WhiteSpace, TrimsTheUnicodeClass) {
  struct Case {
    std::string text, trimmed, word;
  };
  const Case cases[] = {
      {" \t\r\n\v\f", "", ""},
      {"\xC2\xA0" "a b\xC2\x85", "a b", "a"},                   // no-break space, next line
      {"\xE3\x80\x80" "a\xE2\x80\x83" "b\xE2\x80\xA9", "a\xE2\x80\x83" "b", "a"},  // ideographic, em space, paragraph sep.
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},  // zero-width space is not white space
      {"\xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim(c.text), c.trimmed);
    EXPECT_EQ(first_word(trim(c.text)), c.word);
  }
}

TEST(WhiteSpace, BrokenUtf8IsKeptAndNeverReadPast) {
  // Lone lead bytes and stray continuation bytes at either end stay as they are.
  const std::string cases[] = {"\xC2", "\xE3\x80", "\x80\x80", "a\xA0", "\x85" "a"};
  for (const std::string& s : cases) {
    SCOPED_TRACE(s.size());
    EXPECT_EQ(trim(s), s);
  }
  EXPECT_EQ(trim("\xE3\x80\x80\x80"), "\x80");
  // A whole white-space character before a stray continuation byte is not cut.
  EXPECT_EQ(trim_end("a\xC2\xA0\x80"), "a\xC2\xA0\x80");
  // A view cut in the middle of a character is not read beyond its end.
  const std::string whole = "a\xE3\x80\x80";
  EXPECT_EQ(trim_end(std::string_view(whole).substr(0, 3)), "a\xE3\x80");
  EXPECT_EQ(white_space_at(std::string_view(whole).substr(0, 3), 1), 0u);
}

TEST(WhiteSpace, AsciiCaseBlindEquality) {
  EXPECT_TRUE(equals_ascii_nocase("TrUe", "true"));
  EXPECT_FALSE(equals_ascii_nocase("true ", "true"));
  EXPECT_FALSE(equals_ascii_nocase("\xC3\x89", "\xC3\xA9"));  // É and é: not ASCII
}

TEST(WhiteSpace, SplitWordsAtRunsOfUnicodeWhiteSpace) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(split_words("  a \t b\xC2\xA0\xC2\xA0" "c  "), (Words{"a", "b", "c"}));
  EXPECT_EQ(split_words(" \t "), Words{});
  EXPECT_EQ(split_words("\xE2\x80\x8B"), Words{"\xE2\x80\x8B"});
}
