/*
 * Checks the functions that treat paths purely as text, so the folders named here need not exist.
 * Windows-style game paths are cut into components, native paths are compared by component, and
 * the root that holds a path is picked from a list. paths_equal and path_key_text are tried on the
 * same pairs because they must reach the same verdict.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruvo_cfg/content_roots.hpp"

namespace {

namespace fs = std::filesystem;
using ruvo_cfg::windows_components;

std::vector<std::string> components(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view c : windows_components(text)) out.emplace_back(c);
  return out;
}

TEST(WindowsComponents, CutsGamePaths) {
  struct Case {
    std::string text;
    std::vector<std::string> parts;
  };
  // Trailing dots and blanks all go at the end of the path, but a component before that loses a
  // single dot: "a.." becomes "a." and "a " stays. Empty and "." components vanish, as does a
  // first component with a colon, so "x:y\\z" leaves only z. ".." is passed on for the caller to
  // resolve.
  const Case cases[] = {
      {"..\\Vehicles\\Bus.\\model.cfg. ", {"..", "Vehicles", "Bus", "model.cfg"}},
      {"C:\\x\\y", {"x", "y"}},
      {"a/./b//c", {"a", "b", "c"}},
      {"...\\x", {"x"}},
      {" ", {}},
      {"a /b", {"a ", "b"}},
      {"\\maps\\A", {"maps", "A"}},
      {"x\\y. .", {"x", "y"}},
      {"a..\\b", {"a.", "b"}},
      {"\xE2\x80\x83maps\\x\xC2\xA0", {"maps", "x"}},  // Unicode blanks at both ends
      {"x:y\\z", {"z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(components(c.text), c.parts) << c.text;
}

// Doubled slashes, "." and a trailing slash make no difference. Letter case does, and ".." is not
// resolved, so "/a/b/.." differs from "/a".
TEST(PathsEqual, ComparesComponentByComponent) {
  EXPECT_TRUE(ruvo_cfg::paths_equal("/a/b", "/a//b/"));
  EXPECT_TRUE(ruvo_cfg::paths_equal("/a/./b", "/a/b"));
  EXPECT_FALSE(ruvo_cfg::paths_equal("/a/B", "/a/b"));
  EXPECT_FALSE(ruvo_cfg::paths_equal("a/b", "/a/b"));
  EXPECT_FALSE(ruvo_cfg::paths_equal("/a/b/..", "/a"));
  EXPECT_EQ(ruvo_cfg::path_key_text("/a//./b/"), ruvo_cfg::path_key_text("/a/b"));
  EXPECT_NE(ruvo_cfg::path_key_text("/a/B"), ruvo_cfg::path_key_text("/a/b"));
  EXPECT_NE(ruvo_cfg::path_key_text("a/b"), ruvo_cfg::path_key_text("/a/b"));
}

TEST(PathsEqual, IdentityTextAgreesWithTheComparison) {
  EXPECT_EQ(ruvo_cfg::path_key_text("/a//./b/"), ruvo_cfg::path_key_text("/a/b"));
  EXPECT_NE(ruvo_cfg::path_key_text("/a/B"), ruvo_cfg::path_key_text("/a/b"));
  EXPECT_NE(ruvo_cfg::path_key_text("a/b"), ruvo_cfg::path_key_text("/a/b"));
  // DF alone is not valid UTF-8 and is replaced; the valid pair C3 9F passes unchanged.
  EXPECT_EQ(ruvo_cfg::path_text("/x/Stra\xDF" "e.hof"), "/x/Stra\xEF\xBF\xBD" "e.hof");
  EXPECT_EQ(ruvo_cfg::path_text("/x/Stra\xC3\x9F" "e.hof"), "/x/Stra\xC3\x9F" "e.hof");
}

TEST(OwnerRoot, DeepestRootHoldingThePath) {
  const std::vector<fs::path> roots = {"/c/content", "/c/orig", "/c/orig/inner", "/c/orig/"};
  struct Case {
    fs::path path;
    // Compared by address, which tells apart roots[1] and roots[3], two spellings of the same
    // path.
    const fs::path* owner;
  };
  const Case cases[] = {
      {"/c/orig/inner/x", &roots[2]},  // nested roots: the inner one
      {"/c/orig/x", &roots[3]},        // equally deep: the last
      {"/c/content", &roots[0]},
      {"/c/contents/x", nullptr},      // /c/content is not a prefix of /c/contents
      {"/elsewhere", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(ruvo_cfg::owner_root(c.path, roots), c.owner) << c.path;
}

}  // namespace
