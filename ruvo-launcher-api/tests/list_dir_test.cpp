// The folder browser.
#include <gtest/gtest.h>

#include "api_home.hpp"

using nlohmann::json;
using ruvo_testing::ScopedEnv;
namespace fs = std::filesystem;

// Asks `list_dir` about temporary folders and compares the path, parent, folders and files it
// answers, then the error texts. Paths are handed back as they were written, without being tidied,
// and the parent is worked out from that same text. The expected lists are in byte order, capitals
// first.
class ListDir : public ApiHome {};

TEST_F(ListDir, ListsFoldersAndOnRequestArchives) {
  ruvo_testing::TempDir dir;
  // `maps` and `Maps` must be two folders, so this needs a file system that tells case apart. The
  // hidden `.cache` is left out of the answer.
  for (const char* folder : {"maps", "Maps", ".cache"}) fs::create_directories(dir / folder);
  for (const char* file : {"a.zip", "B.RAR", "notes.txt", "c.7z"}) ruvo_testing::write_file(dir / file, "");
  // A link to a folder is not listed under `dirs`. The dangling link is listed under `files`,
  // since its name ends in .zip.
  fs::create_directory_symlink(dir / "maps", dir / "link-to-folder");
  fs::create_symlink(dir / "nowhere", dir / "dangling.zip");

  const json listed = ok("list_dir", {{"path", dir.path().string()}, {"archives", true}});
  EXPECT_EQ(listed["path"], dir.path().string());
  EXPECT_EQ(listed["parent"], dir.path().parent_path().string());
  EXPECT_EQ(listed["dirs"], (json{"Maps", "maps"}));
  // The endings match in either case, as B.RAR shows, and notes.txt is dropped.
  EXPECT_EQ(listed["files"], (json{"B.RAR", "a.zip", "c.7z", "dangling.zip"}));
  EXPECT_EQ(ok("list_dir", {{"path", dir.path().string()}})["files"], json::array());
}

TEST_F(ListDir, FallsBackToTheHomeFolderAndNamesParents) {
  struct Case {
    json path;
    std::string listed;
    json parent;
  };
  fs::create_directories(home_.path() / "games");
  const std::string home = home_.path().string();
  // A missing path and one of blanks alone both mean the home folder. In the last row the final
  // "/." and "games" fall away and leave home + "/.", with the inner dot kept.
  const Case cases[] = {
      {nullptr, home, home_.path().parent_path().string()},
      {"   ", home, home_.path().parent_path().string()},
      {"/", "/", nullptr},
      {home + "/games/", home + "/games/", home},
      // "/." names the folder before it, whose parent is the one above.
      {"/.", "/.", nullptr},
      {home + "/games/.", home + "/games/.", home},
      {home + "/games/./", home + "/games/./", home},
      {home + "/./games/./.", home + "/./games/./.", home + "/."},
  };
  for (const Case& c : cases) {
    // The null row leaves the key out altogether; a null that is really sent is checked after the
    // loop.
    const json args = c.path.is_null() ? json::object() : json{{"path", c.path}};
    const json listed = ok("list_dir", args);
    EXPECT_EQ(listed["path"], c.listed) << c.path;
    EXPECT_EQ(listed["parent"], c.parent) << c.path;
  }
  EXPECT_EQ(ok("list_dir", {{"path", nullptr}})["path"], home);

  // A relative path has the empty text as its parent.
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so it is put back before the expectation is
  // looked at.
  fs::current_path(home_.path());
  const json relative = ok("list_dir", {{"path", "games"}});
  fs::current_path(before);
  EXPECT_EQ(relative["parent"], "");
}

TEST_F(ListDir, AFolderThatCannotBeListedFails) {
  ruvo_testing::write_file(home_.path() / "file", "");
  EXPECT_EQ(error("list_dir", {{"path", (home_.path() / "file").string()}}),
            (home_.path() / "file").string() + ": Not a directory");
  // A trailing blank belongs to the name and is not trimmed, although a path made only of blanks
  // counts as none.
  EXPECT_EQ(error("list_dir", {{"path", home_.path().string() + " "}}),
            home_.path().string() + " : No such file or directory");
  EXPECT_TRUE(error("list_dir", {{"path", 5}}).starts_with("path: invalid type"));
  EXPECT_TRUE(error("list_dir", {{"archives", "yes"}}).starts_with("archives: invalid type"));
}
