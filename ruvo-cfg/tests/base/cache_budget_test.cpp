#include "ruvo_cfg/cache_budget.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using ruvo_cfg::cache_budget::Kind;
using ruvo_cfg::cache_budget::scan;
using ruvo_cfg::cache_budget::trim;

// A file of that size (sparse: nothing is written) modified exactly `age`
// seconds before now, to the nanosecond, so that 599 s stays below 600 s.
void file(const fs::path& path, std::uint64_t size, std::int64_t age) {
  ruvo_testing::write_file(path, "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec -= age;
  const timespec times[2] = {now, now};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::string blob(char digit) { return std::string(64, digit) + ".blob"; }

TEST(CacheBudget, TrimRemovesTheOldestFirst) {
  const ruvo_testing::TempDir dir;
  for (int i = 0; i < 15; ++i) file(dir / ("f" + std::to_string(i)), 100'000'000, 100'000 - i * 100);
  const auto usage = trim(dir.path(), Kind::LocalCache, 1'000'000'000);
  EXPECT_EQ(usage.bytes, 1'000'000'000u);
  EXPECT_EQ(usage.reclaimed, 500'000'000u);
  EXPECT_FALSE(usage.server_store);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(fs::exists(dir / ("f" + std::to_string(i))), i >= 5) << i;
}

TEST(CacheBudget, RecentTemporaryFilesStay) {
  const ruvo_testing::TempDir dir;
  file(dir / "young.tmp", 10, 599);
  file(dir / "settled.tmp", 10, 600);
  file(dir / "loading.part", 10, 0);
  file(dir / "sub/deeper/old.bin", 10, 5000);
  file(dir / "new.bin", 10, 0);
  const auto usage = trim(dir.path(), Kind::LocalCache, 0);
  EXPECT_EQ(usage.bytes, 20u);
  EXPECT_EQ(usage.reclaimed, 30u);
  EXPECT_TRUE(fs::exists(dir / "young.tmp"));
  EXPECT_TRUE(fs::exists(dir / "loading.part"));
  EXPECT_FALSE(fs::exists(dir / "settled.tmp"));
  EXPECT_FALSE(fs::exists(dir / "sub/deeper/old.bin"));
  EXPECT_TRUE(fs::is_directory(dir / "sub/deeper"));  // folders stay
}

TEST(CacheBudget, StoreCountsOnlyItsOwnFilesAndHonoursPins) {
  struct Case {
    const char* what;
    const char* json;            // a file in "vehicles", or null for no "vehicles" folder
    const char* pins;            // the pins file, or null for none
    std::uint64_t bytes;
    bool server_store;
  };
  const std::string one_pin = blob('a') + "\r\n";
  const std::string blank_between = blob('a') + "\n\n" + blob('B') + "\n";
  const Case cases[] = {
      {"no vehicles folder", nullptr, nullptr, 3 * 10 + 4 + 5 + 6 + 7, false},
      {"a server store without pins", "a.json", nullptr, 0, true},
      {"one pinned blob", "a.json", one_pin.c_str(), 2 * 10 + 4 + 5 + 6 + 7, true},
      {"an empty pins file", "a.json", "", 3 * 10 + 4 + 5 + 6 + 7, false},
      {"a blank line among the pins", "a.json", blank_between.c_str(), 0, true},
      {"vehicles without a json entry", "a.JSON", nullptr, 3 * 10 + 4 + 5 + 6 + 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ruvo_testing::TempDir dir;
    file(dir / blob('a'), 10, 5000);
    file(dir / blob('b'), 10, 5000);
    file(dir / blob('c'), 10, 5000);
    file(dir / "x.part", 4, 5000);
    file(dir / "x.piece", 5, 5000);
    file(dir / "x.zpiece", 6, 5000);
    file(dir / "x.partpiece", 7, 5000);
    file(dir / "x.json", 100, 5000);
    file(dir / "sub" / blob('d'), 100, 5000);
    if (c.json != nullptr) ruvo_testing::write_file(dir / "vehicles" / c.json, "{}");
    if (c.pins != nullptr) ruvo_testing::write_file(dir / "vehicles/cache-pins", c.pins);

    const auto measured = scan(dir.path(), Kind::Store);
    EXPECT_EQ(measured.bytes, c.bytes);
    EXPECT_EQ(measured.server_store, c.server_store);
    const auto trimmed = trim(dir.path(), Kind::Store, 0);
    EXPECT_EQ(trimmed.reclaimed, c.bytes);
    EXPECT_TRUE(fs::exists(dir / "x.json"));
    EXPECT_TRUE(fs::exists(dir / "sub" / blob('d')));
    EXPECT_EQ(fs::exists(dir / blob('a')), c.bytes != 3 * 10 + 4 + 5 + 6 + 7);
  }
}

TEST(CacheBudget, FileChangedSinceTheScanIsSkipped) {
  const ruvo_testing::TempDir dir;
  file(dir / "oldest", 100, 3000);
  file(dir / "older", 100, 2000);
  file(dir / "newer", 100, 1000);
  auto usage = scan(dir.path(), Kind::LocalCache);
  ASSERT_EQ(usage.bytes, 300u);
  file(dir / "oldest", 100, 10);  // rewritten by the engine meanwhile
  const auto trimmed = ruvo_cfg::cache_budget::trim_scanned(std::move(usage), Kind::LocalCache, 200);
  EXPECT_EQ(trimmed.reclaimed, 100u);
  EXPECT_TRUE(fs::exists(dir / "oldest"));
  EXPECT_FALSE(fs::exists(dir / "older"));
}

TEST(CacheBudget, MissingFolderMeasuresEmpty) {
  const ruvo_testing::TempDir dir;
  ruvo_testing::write_file(dir / "file", "x");
  for (const fs::path& p : {dir / "missing", dir / "file"}) {
    const auto usage = trim(p, Kind::LocalCache, 0);
    EXPECT_EQ(usage.bytes, 0u);
    EXPECT_EQ(usage.reclaimed, 0u);
  }
}

TEST(CacheBudget, TemporaryByExtension) {
  struct Case {
    const char* name;
    Kind kind;
    bool temporary;
  };
  const Case cases[] = {
      {"a.part", Kind::LocalCache, true},   {"a.tmp", Kind::LocalCache, true},
      {"a.piece", Kind::LocalCache, false}, {"a.tmp", Kind::Store, false},
      {"a.zpiece", Kind::Store, true},      {"a.partpiece", Kind::Store, true},
      {"a.blob", Kind::Store, false},       {"a.PART", Kind::Store, false},
      {"part", Kind::Store, false},         {"a.\xFF", Kind::Store, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ruvo_cfg::cache_budget::temporary(c.name, c.kind), c.temporary) << c.name;
}

}  // namespace
