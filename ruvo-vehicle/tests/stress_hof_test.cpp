// The HOF caches from many threads while content changes are announced; run
// under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hof_fixture.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_vehicle/hof.hpp"
#include "ruvo_vehicle/hof_depot.hpp"

namespace {

namespace fs = std::filesystem;
using hof_test::named_hof;
using ruvo_testing::write_file;
using ruvo_vehicle::hof::depot_anywhere;
using ruvo_vehicle::hof::depot_files;
using ruvo_vehicle::hof::depot_in;
using ruvo_vehicle::hof::Hof;
using ruvo_vehicle::hof::Name;

class StressHof : public hof_test::HofContent {};

// Readers must get right answers at any moment, also while the caches are being renewed. The
// mismatches are counted in an atomic and checked once all threads have ended.
TEST_F(StressHof, NamesAndDepotsWhileContentChanges) {
  const fs::path orig = tmp / "orig";
  for (int m = 0; m < 4; ++m) {
    write_file(orig / ("maps/Map" + std::to_string(m) + "/Map" + std::to_string(m) + ".hof"),
               named_hof("Betrieb " + std::to_string(m)));
  }
  for (int v = 0; v < 6; ++v) write_file(orig / ("Vehicles/Bus" + std::to_string(v) + "/Bus.hof"), named_hof("Bus"));
  write_file(orig / "HOFs/Shared.hof", named_hof("Gemeinsam"));
  ruvo_cfg::add_content_root(orig);
  // This file is never rewritten, so its name must read the same in every round.
  const fs::path stable = orig / "maps/Map2/Map2.hof";

  std::atomic<bool> stop{false};
  std::atomic<long> rounds{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      while (!stop.load()) {
        const Name name = Hof::read_name(stable);
        if (!name || *name != "Betrieb 2") ++wrong;
        // Even threads look for a map's depot, odd ones for the shared file, whose name differs in
        // case from the one asked for.
        const auto depot = depot_anywhere(t % 2 == 0 ? "Betrieb 3" : "gemeinsam");
        if (!depot) ++wrong;
        if (!depot_in(orig / "Vehicles/Bus1", "bus")) ++wrong;
        if (depot_files(orig / "maps/Map0").size() < 2) ++wrong;
        (void)depot_anywhere("Late");  // appears during the run
        ++rounds;
      }
    });
  }
  // Every change is followed by rounds of the readers before the next one.
  const auto let_readers_run = [&] {
    // The 16 rounds are counted over all eight threads, about two for each. Without the wait, the
    // announcements could all pass before the readers had run between them.
    const long until = rounds.load() + 16;
    while (rounds.load() < until) std::this_thread::yield();
  };
  for (int i = 0; i < 40; ++i) {
    // Written before the announcement below, so that lookups after it can find the file. Until
    // then "Late" was asked for in vain, and that answer must not outlive the change.
    if (i == 20) write_file(orig / "HOFs/Late.hof", named_hof("Spät"));
    ruvo_cfg::content_changed();
    let_readers_run();
  }
  stop = true;
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  // Found by its file name, although the HOF calls itself "Spät".
  const auto late = depot_anywhere("Late");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->path, orig / "HOFs/Late.hof");
}

}  // namespace
