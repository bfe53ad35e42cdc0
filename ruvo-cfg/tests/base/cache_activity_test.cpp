#include "ruvo_cfg/cache_activity.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>

#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace activity = ruvo_cfg::cache_activity;

TEST(CacheActivity, MaintenanceLockRefusesASecondHolder) {
  const ruvo_testing::TempDir dir;
  const fs::path data = dir / "new/data";
  {
    auto held = activity::maintenance(data);  // creates the folder and the file
    ASSERT_TRUE(held);
    EXPECT_TRUE(fs::is_regular_file(data / "cache-use.lock"));
    EXPECT_FALSE(activity::maintenance(data));
  }
  EXPECT_TRUE(activity::maintenance(data));  // released when closed

  // An engine holding a shared lock keeps the clean-up out too.
  auto engine = activity::open(data);
  ASSERT_TRUE(engine);
  ASSERT_EQ(::flock(engine->fd(), LOCK_SH), 0);
  EXPECT_FALSE(activity::maintenance(data));
}

TEST(CacheActivity, OpenFailsWhereNoFolderCanBe) {
  const ruvo_testing::TempDir dir;
  ruvo_testing::write_file(dir / "file", "x");
  const auto opened = activity::open(dir / "file/data");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, (dir / "file/data").string());
  EXPECT_FALSE(activity::maintenance(dir / "file/data"));
  fs::create_directories(dir / "dirlock/cache-use.lock");  // a folder where the file belongs
  EXPECT_FALSE(activity::open(dir / "dirlock"));
}

}  // namespace
