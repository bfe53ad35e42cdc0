#include "ruvo_cfg/name_key.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NameKey, FoldsCaseAndComposition) {
  struct Case {
    std::string name;
    std::string key;
  };
  const Case cases[] = {
      {"Maps", "maps"},
      {"MODEL.CFG", "model.cfg"},
      {"a-Z_0.9", "a-z_0.9"},
      {"\xC3\x84RGER.bmp", "\xC3\xA4rger.bmp"},          // ÄRGER
      {"A\xCC\x8A" "b", "\xC3\xA5" "b"},                   // A + combining ring composes to å
      {"\xC3\xA5" "b", "\xC3\xA5" "b"},                    // already composed: the same key
      {"\xC4\xB0" "stanbul", "i\xCC\x87stanbul"},          // İ lower-cases to i + dot above
      {"\xD0\x9C\xD0\xB0\xD0\xBF", "\xD0\xBC\xD0\xB0\xD0\xBF"},  // Мап
      {"x\xFFY", "x\xEF\xBF\xBDy"},                        // invalid byte keyed as U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(ruvo_cfg::name_key(c.name), c.key) << c.name;
}

}  // namespace
