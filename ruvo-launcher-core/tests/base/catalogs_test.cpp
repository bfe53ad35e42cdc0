// The built-in catalogs, one test per language file: every text of the English
// reference has an entry, and every entry keeps the holes of its English text.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ruvo_launcher_lib/base/i18n.hpp"

using namespace ruvo_launcher_lib;

namespace {

// Named holes as a set (a translation may reorder or repeat them); positional
// and formatted ones ("{}", "{:.1f}") in order, since they are filled in order.
struct Holes {
  std::set<std::string> named;
  std::vector<std::string> positional;
  bool operator==(const Holes&) const = default;
};

// A failure names the holes, not the bytes of the struct.
void PrintTo(const Holes& h, std::ostream* os) {
  *os << "named {";
  for (const auto& n : h.named) *os << ' ' << n;
  *os << " } positional {";
  for (const auto& p : h.positional) *os << ' ' << p;
  *os << " }";
}

Holes holes_of(const std::string& text) {
  Holes h;
  for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find_first_of("{}", open + 1);
    if (close == std::string::npos || text[close] != '}') continue;
    const std::string inside = text.substr(open + 1, close - open - 1);
    const bool name = !inside.empty() && std::all_of(inside.begin(), inside.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }) && !(inside[0] >= '0' && inside[0] <= '9');
    if (name) h.named.insert(inside);
    else h.positional.push_back(text.substr(open, close - open + 1));
  }
  return h;
}

std::vector<std::string> catalog_codes() {
  std::vector<std::string> codes;
  for (const auto& [code, text] : builtin_texts().catalogs) codes.push_back(code);
  return codes;
}

class BuiltInCatalog : public ::testing::TestWithParam<std::string> {};

TEST_P(BuiltInCatalog, TranslatesEveryReferenceTextKeepingItsHoles) {
  const LanguageTable english = table(builtin_texts().reference, "en");
  ASSERT_GT(english.size(), 100u) << "the reference was built in";
  const LanguageTable translated = language_table(GetParam());
  std::vector<std::string> missing;
  for (const auto& [text, same] : english) {
    const auto it = translated.find(text);
    if (it == translated.end()) {
      missing.push_back(text);
      continue;
    }
    EXPECT_EQ(holes_of(it->second), holes_of(text)) << GetParam() << ": \"" << it->second << "\" for \"" << text << '"';
  }
  std::sort(missing.begin(), missing.end());
  EXPECT_EQ(missing, std::vector<std::string>{}) << GetParam() << " has no entry for these texts";
}

INSTANTIATE_TEST_SUITE_P(Languages, BuiltInCatalog, ::testing::ValuesIn(catalog_codes()),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BuiltInCatalog);

TEST(BuiltInTexts, HolesAreComparedByNameAndByPosition) {
  EXPECT_EQ(holes_of("{b} und {a} und {a}"), holes_of("{a} and {b}"));
  EXPECT_FALSE(holes_of("{a}") == holes_of("{b}"));
  EXPECT_FALSE(holes_of("{} von {:.1f}") == holes_of("{:.1f} of {}"));
  EXPECT_EQ(holes_of("{} von {:.1f}"), holes_of("{} of {:.1f}"));
  EXPECT_FALSE(holes_of("{n} Busse") == holes_of("{n} buses {}"));
}

}  // namespace
