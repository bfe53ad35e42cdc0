// Resolution from many threads while content changes and archives are
// mounted; run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vfs/content_fixture.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

using content_test::ContentTest;
namespace fs = std::filesystem;

// Archives mounted by the test are process-wide and must go before the temporary folder does.
class StressResolve : public ContentTest {
 protected:
  void TearDown() override {
    ruvo_cfg::vfs::reset_mounts();
    ContentTest::TearDown();
  }
};

// Eight readers resolve the same names over and over while the main thread changes the layers.
// Each name has a file in orig or content from the start, so a path that does not exist means a
// reader saw a half-made change.
TEST_F(StressResolve, ResolvesWhileContentChangesAndArchivesMount) {
  const fs::path content = tmp / "content";
  const fs::path orig = tmp / "orig";
  files(content, {"Vehicles/Bus/Texture/t.dds", "maps/A/tile.map"});
  files(orig, {"Vehicles/Bus/Bus.bus", "Vehicles/Bus/Model/model.cfg", "Vehicles/Bus/Texture/t.dds",
               "maps/A/global.cfg", "maps/A/tile.map", "Sounds/horn.wav"});
  ruvo_cfg::add_content_root(content);
  ruvo_cfg::add_content_root(orig);

  struct Ask {
    fs::path base;
    const char* game_path;
  };
  const std::vector<Ask> asks = {
      {orig / "maps/A", "tile.map"},
      {orig / "maps/A", "GLOBAL.CFG"},
      {orig / "maps/A", "..\\..\\vehicles\\bus\\model\\model.cfg"},
      {orig / "Vehicles/Bus", "Texture\\t.dds"},
      {orig, "sounds\\HORN.wav"},
      {content / "maps/A", "global.cfg"},
  };

  constexpr int kArchives = 12;
  std::atomic<bool> stop{false};
  std::atomic<int> missing{0};
  std::atomic<long> rounds{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        for (const Ask& ask : asks) {
          if (!ruvo_cfg::vfs::exists(ruvo_cfg::resolve_path(ask.base, ask.game_path))) ++missing;
        }
        ++rounds;
      }
    });
  }
  // Every change is followed by reads from the threads before the next one.
  const auto let_readers_run = [&] {
    // At this moment each of the 8 threads has at most one uncounted pass under way, so of the
    // next 16 passes at least 8 began after the change.
    const long until = rounds.load() + 16;
    while (rounds.load() < until) std::this_thread::yield();
  };
  for (int i = 0; i < kArchives; ++i) {
    const fs::path zip = tmp / ("archive" + std::to_string(i) + ".zip");
    ruvo_testing::ZipWriter()
        .stored("Pack/Vehicles/Bus/Texture/t.dds", "zip")
        .stored("Pack/maps/A/tile.map", "zip")
        .write(zip);
    // Mounted before it becomes a root: from then on readers can be handed paths inside the zip,
    // which only the mount can answer.
    ASSERT_TRUE(ruvo_cfg::vfs::mount_zip(zip));
    ruvo_cfg::add_content_root_before(zip, orig);
    let_readers_run();
    for (int j = 0; j < 20; ++j) {
      ruvo_cfg::content_changed();
      if (j % 5 == 0) let_readers_run();
    }
    // Runs for i = 2, 5, 8 and 11, so removal is exercised as well as insertion.
    if (i % 3 == 2) ruvo_cfg::remove_content_root(zip);
    let_readers_run();
  }
  // The readers loop until this is set, so it must precede the joins.
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(missing.load(), 0);
  // 2 folders + 12 archives - 4 removed = 10 roots.
  EXPECT_EQ(ruvo_cfg::content_roots().size(), 2u + kArchives - kArchives / 3);
}

}  // namespace
