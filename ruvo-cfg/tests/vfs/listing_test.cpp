/*
 * Checks folder listings that group names by a case-blind key, and the cache behind them.
 * candidates_in_dir looks up a name in the folder's listing and puts an exact spelling first. A
 * listing is kept once read, even for a folder that does not exist, and stays in use until
 * content_changed is called. Code that creates files must therefore announce it before looking
 * them up.
 */
#include "ruvo_cfg/listing.hpp"

#include <gtest/gtest.h>

#include "vfs/content_fixture.hpp"
#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/content_roots.hpp"

namespace {

using content_test::ContentTest;
namespace fs = std::filesystem;
using ruvo_cfg::candidates_in_dir;
using Names = std::vector<std::string>;

using ListingTest = ContentTest;

TEST_F(ListingTest, NamesOfOneKeyOnACaseSensitiveDisk) {
  files(tmp.path(), {"Maps/a", "maps/b", "MAPS2"});
  const auto listing = ruvo_cfg::dir_listing(tmp.path());
  // The key is the lower-case form; a null result means that no name has it, so it is tested
  // before being dereferenced.
  ASSERT_NE(listing->find("maps"), nullptr);
  EXPECT_EQ(*listing->find("maps"), (Names{"Maps", "maps"}));  // byte order
  EXPECT_EQ(candidates_in_dir(tmp.path(), "MAPS"), (Names{"Maps", "maps"}));
  // An exact match moves to the front, ahead of byte order; "MAPS" above matches neither name
  // exactly and leaves the order alone.
  EXPECT_EQ(candidates_in_dir(tmp.path(), "maps"), (Names{"maps", "Maps"}));
  EXPECT_EQ(candidates_in_dir(tmp.path(), "maps2"), (Names{"MAPS2"}));
  EXPECT_TRUE(candidates_in_dir(tmp.path(), "nothing").empty());
}

TEST_F(ListingTest, NameFromAnotherCodePageIsFoundThroughItsVariant) {
  // A windows-1252 "Müller" unpacked by a system that read the bytes as windows-1251.
  const std::string on_disk = "M\xD1\x8Cller.bmp";
  // The letter ü is byte FC in windows-1252. Read as windows-1251, FC is U+044C, which is D1 8C in
  // UTF-8, as in the name on disk.
  const std::string wanted = "M\xC3\xBCller.bmp";
  const auto variants = ruvo_cfg::codepage::name_variants(on_disk);
  // Checked first so that a failure points to the variants and not to the lookup built on them.
  ASSERT_NE(std::find(variants.begin(), variants.end(), wanted), variants.end());
  files(tmp.path(), {});
  ruvo_testing::write_file(tmp / on_disk, "x");
  EXPECT_EQ(candidates_in_dir(tmp.path(), wanted), (Names{on_disk}));
  EXPECT_EQ(candidates_in_dir(tmp.path(), "M\xC3\x9CLLER.BMP"), (Names{on_disk}));  // and in upper case
}

TEST_F(ListingTest, CachedUntilContentChanged) {
  const fs::path folder = tmp / "later";
  EXPECT_TRUE(candidates_in_dir(folder, "x.cfg").empty());  // cached while missing
  files(folder, {"x.cfg"});
  EXPECT_TRUE(candidates_in_dir(folder, "x.cfg").empty());
  files(tmp.path(), {"later/y.cfg"});
  EXPECT_TRUE(candidates_in_dir(folder, "y.cfg").empty());

  // Taken while the cached listing is still empty, and held across the change.
  const auto before = ruvo_cfg::dir_listing(folder);
  ruvo_cfg::content_changed();
  EXPECT_EQ(candidates_in_dir(folder, "X.CFG"), (Names{"x.cfg"}));
  // The appended empty component only adds a trailing slash.
  EXPECT_EQ(candidates_in_dir(folder / "", "y.cfg"), (Names{"y.cfg"}));  // same folder, other spelling
  EXPECT_TRUE(before->names.empty());  // a listing handed out never changes
}

}  // namespace
