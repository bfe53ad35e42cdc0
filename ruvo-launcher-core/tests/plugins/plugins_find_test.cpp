// Finding plugins: the order inside one plugins folder, the sort key, the
// child lookup, links that loop, and two folders joined.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ruvo_launcher_lib/plugins/plugins.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace plugins = ruvo_launcher_lib::plugins;
using ruvo_testing::write_file;

// Keeps the order of the search, so comparing its result checks the order as well as the names.
std::vector<std::string> names_of(const std::vector<plugins::Found>& found) {
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(f.name);
  return out;
}

// Replaces the whole content of a file that already exists. The join tests rely on this to change
// the text of one .rpl from case to case.
void touch(const fs::path& p, std::string_view text = "") { write_file(p, text); }

TEST(PluginsFind, OneFolderGivesRplDepthFirstThenLuaAndRop) {
  ruvo_testing::TempDir dir;
  const fs::path p = dir / "plugins";
  touch(p / "z.rpl");
  touch(p / "a" / "y.rpl");
  touch(p / "a" / "b" / "x.rpl");
  touch(p / "a" / "b" / "notes.txt");
  touch(p / "nomain" / "inner.rpl");
  // A folder becomes a plugin only through a main.lua. This one has none, so helper.lua is not
  // listed, while inner.rpl beside it still is: .rpl files are found at depth, loose Lua files are
  // not.
  touch(p / "nomain" / "helper.lua");
  touch(p / "Tool.v2" / "MAIN.LUA");
  fs::create_directories(p / "fake" / "main.lua");  // a folder named main.lua makes no plugin
  touch(p / "foo.lua");
  // Names ending in .save.lua are left out in any letter case, so neither this nor the next file
  // appears.
  touch(p / "foo.save.lua");
  touch(p / "FOO.SAVE.LUA");
  touch(p / "bar.ROP");
  touch(p / "main.lua");
  touch(p / "readme.txt");
  fs::create_directories(p / "folder.rpl");

  // In the .rpl part, subfolders come before the files beside them: a/b/x.rpl, then a/y.rpl, then
  // z.rpl. The second part mixes .lua, .rop and folder plugins in one sorted run.
  const auto found = plugins::find(p);
  EXPECT_EQ(names_of(found), (std::vector<std::string>{"a/b/x.rpl", "a/y.rpl", "nomain/inner.rpl", "z.rpl", "bar.ROP",
                                                       "foo.lua", "main.lua", "Tool.v2/"}));
  struct Want {
    std::string alias;
    fs::path path;
    std::optional<fs::path> data;
    std::string kind;
  };
  // The alias of an .rpl is its full relative name and it has no data folder. Other plugins drop
  // the extension, so the folder Tool.v2 becomes "Tool". A main.lua lying directly in the searched
  // folder takes that folder's name as its alias and "data" beside it as its data folder.
  const std::vector<Want> want = {
      {"a/b/x.rpl", p / "a" / "b" / "x.rpl", std::nullopt, "rpl"},
      {"a/y.rpl", p / "a" / "y.rpl", std::nullopt, "rpl"},
      {"nomain/inner.rpl", p / "nomain" / "inner.rpl", std::nullopt, "rpl"},
      {"z.rpl", p / "z.rpl", std::nullopt, "rpl"},
      {"bar", p / "bar.ROP", p / "bar.data", "rop"},
      {"foo", p / "foo.lua", p / "foo.data", "lua"},
      {"plugins", p / "main.lua", p / "data", "lua"},
      {"Tool", p / "Tool.v2", p / "Tool.v2" / "data", "lua"},
  };
  // Must stop the test on a mismatch, because the loop indexes both lists by the same number.
  ASSERT_EQ(found.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(found[i].alias, want[i].alias) << found[i].name;
    EXPECT_EQ(found[i].path, want[i].path) << found[i].name;
    EXPECT_EQ(found[i].data, want[i].data) << found[i].name;
    EXPECT_EQ(found[i].kind, want[i].kind) << found[i].name;
  }
  EXPECT_TRUE(plugins::find(dir / "missing").empty());
}

TEST(PluginsFind, SortsByFullUpperCaseBytes) {
  ruvo_testing::TempDir dir;
  // Upper-cased: "SSA" < "STA" < "b" < ... ; byte order alone would put "ßa" last and "B" before "a".
  for (const char* name : {"sta.lua",
                           "\xC3\x9F"
                           "a.lua",
                           "b.lua", "A.lua", "_x.lua", "\xC3\xA9.lua"})
    touch(dir / name);
  // Upper-casing turns the sharp s into "SS", which puts it before "STA". The underscore (0x5F)
  // sorts after the capital letters, though it would come before small ones, and the accented
  // letter is last because its first byte is above all of ASCII.
  EXPECT_EQ(names_of(plugins::find(dir.path())), (std::vector<std::string>{"A.lua", "b.lua",
                                                                           "\xC3\x9F"
                                                                           "a.lua",
                                                                           "sta.lua", "_x.lua", "\xC3\xA9.lua"}));
}

TEST(PluginsFind, ChildIgnoresAsciiCaseAndChildDirWantsAFolder) {
  ruvo_testing::TempDir dir;
  fs::create_directories(dir / "content" / "plugins");
  fs::create_directories(dir / "content" / "Plugins");
  fs::path first;
  // The order of directory entries is not specified, so the test cannot name the winner in
  // advance. It takes whichever of the two folders the system lists first and expects the lookup
  // to choose the same. Both can exist only on a file system that tells letter case apart.
  for (const auto& e : fs::directory_iterator(dir / "content")) {
    first = e.path();
    break;
  }
  EXPECT_EQ(plugins::child_dir(dir / "content", "PLUGINS"), first);

  touch(dir / "game" / "plugins", "a file");
  EXPECT_EQ(plugins::child(dir / "game", "Plugins"), dir / "game" / "plugins");
  EXPECT_EQ(plugins::child_dir(dir / "game", "Plugins"), std::nullopt);
  EXPECT_EQ(plugins::child(dir / "nowhere", "plugins"), std::nullopt);
  fs::create_directories(dir / "game2");
  // A link to a folder counts as a folder, and the result is the path of the link in its own
  // spelling, not the target.
  fs::create_symlink(dir / "content" / "plugins", dir / "game2" / "PlugIns");
  EXPECT_EQ(plugins::child_dir(dir / "game2", "plugins"), dir / "game2" / "PlugIns");
}

TEST(PluginsFind, LinksBackToAnAncestorEndAndEachRplComesOnce) {
  ruvo_testing::TempDir dir;
  const fs::path p = dir / "plugins";
  touch(p / "a" / "x.rpl");
  touch(p / "y.rpl");
  fs::create_directory_symlink(p, p / "a" / "back");   // to the plugins folder itself
  fs::create_directory_symlink("..", p / "a" / "up");  // the same, relative
  fs::create_directory_symlink(".", p / "self");
  fs::create_directory_symlink(p / "a", p / "b");  // a second way into a, which is no loop
  fs::create_symlink(p / "missing", p / "dangling.rpl");
  // Only a folder that is already an ancestor on the current path is skipped. The link b leads
  // into a from outside, so the same file is listed under both names. Remembering every visited
  // folder would lose b/x.rpl. The dangling link gives nothing.
  EXPECT_EQ(names_of(plugins::find(p)), (std::vector<std::string>{"a/x.rpl", "b/x.rpl", "y.rpl"}));
}

TEST(PluginsFind, TheSearchStopsThirtyTwoFoldersDeep) {
  ruvo_testing::TempDir dir;
  fs::path deep = dir / "plugins";
  std::string rel;
  // Goes two levels past the limit. The searched folder itself does not count, so at32.rpl is the
  // deepest file found, and it comes first because deeper folders are listed before the files
  // above them.
  for (int level = 1; level <= 34; ++level) {
    deep /= "d";
    rel += "d/";
    touch(deep / fmt::format("at{}.rpl", level));
  }
  const auto found = plugins::find(dir / "plugins");
  ASSERT_EQ(found.size(), 32U);
  EXPECT_TRUE(found.front().name.ends_with("/at32.rpl")) << found.front().name;
  EXPECT_EQ(found.back().name, "d/at1.rpl");
}

// Two plugins folders, the content folder's first.
class PluginsJoin : public ::testing::Test {
 protected:
  ruvo_testing::TempDir dir_;
  fs::path content_ = dir_ / "content" / "plugins";
  fs::path game_ = dir_ / "game" / "Plugins";
  // Searches the disk anew on each call, so a test may change files between calls. The content
  // folder comes first and therefore wins over the game folder.
  std::vector<plugins::Found> all() { return plugins::find_all({content_, game_}); }
};

TEST_F(PluginsJoin, TheSameRplWithTheSameDllIsListedOnceFromTheContentFolder) {
  touch(content_ / "x.rpl", "[dll]\nTool.dll\n");
  // The DLL is compared by its last path part, trimmed and in lower case, so this line gives
  // tool.dll, the same as in the content folder. As the file name also matches apart from case,
  // this copy is dropped. The next file names another DLL and stays.
  touch(game_ / "X.RPL", "[dll]\r\n  C:\\Games\\Plugins\\TOOL.DLL \r\n");
  touch(game_ / "sub" / "x.rpl", "[dll]\nother.dll\n");
  // Within one folder the same file name and DLL does not exclude.
  touch(content_ / "more" / "x.rpl", "[dll]\ntool.dll\n");
  const auto found = all();
  EXPECT_EQ(names_of(found), (std::vector<std::string>{"more/x.rpl", "x.rpl", "sub/x.rpl"}));
  EXPECT_EQ(found[1].path, content_ / "x.rpl");
}

TEST_F(PluginsJoin, ANameTakenByAnEarlierRplGetsTheDllAppended) {
  touch(content_ / "x.rpl", "[dll]\nfirst.dll\n");
  struct Case {
    std::string text;
    std::string name;
  };
  // The text after the @ is the DLL's last path part in lower case, with both kinds of slash taken
  // as separators. Where no DLL can be read from the section, the bare @ remains and still keeps
  // the two names apart. The byte 0xFF is not valid UTF-8 and becomes the three-byte replacement
  // character.
  const std::vector<Case> cases = {
      {"[dll]\nplugins/Second.DLL\n", "x.rpl@second.dll"},
      {"[dll]\r\n a\\b\\Third.dll \r\n", "x.rpl@third.dll"},
      {"[dll]\none.dll\n [dll] \ntwo.dll", "x.rpl@two.dll"},  // the last section wins
      {"[dll]\nthree.dll\n[dll]", "x.rpl@"},                  // a last section without a next line
      {"[DLL]\nfour.dll\n", "x.rpl@"},                        // letter case as written
      {"no section at all", "x.rpl@"},
      {"[dll]\ncaf\xC3\xA9\xFF.dll\n", "x.rpl@caf\xC3\xA9\xEF\xBF\xBD.dll"},
  };
  for (const Case& c : cases) {
    touch(game_ / "x.rpl", c.text);
    const auto found = all();
    ASSERT_EQ(found.size(), 2U) << c.text;
    EXPECT_EQ(found[1].name, c.name) << c.text;
    // The alias carries the suffix too, so it stays different from that of the content folder's
    // x.rpl.
    EXPECT_EQ(found[1].alias, c.name) << c.text;
  }
}

TEST_F(PluginsJoin, FirstOfANameAndKindWinsAndAnUnreadableRplHasNoDll) {
  touch(content_ / "tool.lua");
  touch(game_ / "Tool.LUA");
  touch(game_ / "tool.rop");
  fs::create_directories(game_ / "tool");
  touch(game_ / "tool" / "main.lua");
  touch(content_ / "big.rpl", "[dll]\nbig.dll\n");
  // Larger than any plugin file: not read, so it has no DLL, which is not an empty one.
  {
    touch(game_ / "big.rpl");
    // Extends the empty file to 80 MiB (83,886,080 bytes) without writing any data, which keeps
    // the test quick.
    ASSERT_EQ(::truncate((game_ / "big.rpl").c_str(), 80LL << 20), 0);
  }
  const auto found = all();
  // The game folder's Tool.LUA is gone because both its name and kind are taken, while tool.rop
  // differs in kind and "tool/" in name. "tool/" comes before "tool.rop", so the slash takes no
  // part in sorting: the dot (0x2E) is below the slash (0x2F) and would otherwise put tool.rop
  // first.
  EXPECT_EQ(names_of(found), (std::vector<std::string>{"big.rpl", "tool.lua", "big.rpl@", "tool/", "tool.rop"}));
  EXPECT_EQ(found[1].path, content_ / "tool.lua");
}

TEST_F(PluginsJoin, AFiftyMegabyteRplIsReadForItsDll) {
  // The section stands after 50 MiB of filler, so the DLL is found only if the file is read to its
  // end. Together with the 80 MiB case this puts the size limit somewhere between the two.
  std::string big(50U << 20, 'x');
  big += "\n[dll]\nhuge.dll\n";
  touch(content_ / "h.rpl", "[dll]\nsmall.dll\n");
  touch(game_ / "h.rpl", big);
  EXPECT_EQ(names_of(all()), (std::vector<std::string>{"h.rpl", "h.rpl@huge.dll"}));
}

}  // namespace
