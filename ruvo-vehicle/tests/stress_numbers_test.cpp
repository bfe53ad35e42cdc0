// Many threads asking for numbers while the content changes: run under
// ThreadSanitizer as well (the Stress* filter).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_vehicle/vehicle.hpp"

using namespace ruvo_vehicle;

TEST(StressNumbers, EightReadersWhileContentChanges) {
  ruvo_testing::TempDir dir;
  std::vector<Vehicle> vehicles;
  std::vector<NumberList> expected;
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    // Numbers and plates carry the folder's digit, so a list handed out for the wrong vehicle
    // shows up. The second number has no plate and must come with an empty one.
    ruvo_testing::write_file(dir / n / "numbers.txt", n + "01\n" + n + "02\n");
    ruvo_testing::write_file(dir / n / "plates.txt", "P" + n + "\n");
    ruvo_testing::write_file(dir / n / "v.bus", "[number]\nnumbers.txt\n[registration_list]\nplates.txt\n");
    auto v = Vehicle::load(dir / n / "v.bus");
    ASSERT_TRUE(v);
    vehicles.push_back(std::move(*v));
    expected.push_back({{n + "01", "P" + n}, {n + "02", ""}});
  }

  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  // Announces without pause, though no file changes: lists are discarded and read again under the
  // readers, but the right answer stays the same.
  std::thread announcer([&] {
    while (!stop.load()) {
      ruvo_cfg::content_changed();
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        // Starting at t spreads the threads over the vehicles: thread 3 in round 2 asks for 5 % 4
        // = 1.
        const std::size_t k = static_cast<std::size_t>(t + i) % vehicles.size();
        if (*vehicles[k].numbers_with_plates() != expected[k]) ++wrong;
      }
    });
  }
  // The readers are joined first so that announcements go on to their end. Setting stop must come
  // before the announcer's join, or its loop would never finish.
  for (std::thread& r : readers) r.join();
  stop = true;
  announcer.join();
  EXPECT_EQ(wrong.load(), 0);
}
