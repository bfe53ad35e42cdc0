/*
 * Checks that language names, codes and tags in different spellings lead to one game code and one
 * ISO tag, with ENG and an empty tag for English and for texts not known.
 */
#include <gtest/gtest.h>

#include <string>

#include "ruvo_cfg/lang.hpp"

using namespace ruvo_cfg::lang;

TEST(Lang, AnySpellingGivesTheGameCodeAndItsIso) {
  struct Case {
    std::string text, code, iso;
  };
  const Case cases[] = {
      {"deu", "DEU", "de"},
      {"DE", "DEU", "de"},
      {"  german \t", "DEU", "de"},
      {"Deutsch", "DEU", "de"},
      {"GER", "DEU", "de"},
      {"PT-BR", "PTB", "pt"},
      {"pt_pt", "PTP", "pt-pt"},
      {"Portugu\u00caS (Portugal)", "PTP", "pt-pt"},  // capitals beyond ASCII are lowered too
      {"\u7b80\u4f53\u4e2d\u6587", "CHS", "zh"},
      {"\u7e41\u9ad4\u4e2d\u6587", "ZHT", "zh-tw"},
      {"\u0423\u041a\u0420\u0410\u0407\u041d\u0421\u042c\u041a\u0410", "UKR", "uk"},
      {"cz", "CZE", "cs"},
      {"kat", "KAT", "ka"},
      {"English", "ENG", ""},
      {"", "ENG", ""},
      {"en-gb", "ENG", ""},
      {"xx", "ENG", ""},
      {"\xff\xfe", "ENG", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(language_code(c.text), c.code);
    EXPECT_EQ(language_iso(c.text), c.iso);
    // A code fed back in must map to itself: "cz" gives "CZE", and "CZE" must give "CZE" again.
    EXPECT_EQ(language_code(language_code(c.text)), c.code);
  }
}
