#include "ruvo_cfg/log.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ruvo_testing/log_capture.hpp"

namespace {

TEST(LibraryLog, ACaptureSeesEachLineAndPutsTheFormerSinkBack) {
  ruvo_testing::LogCapture outer;
  {
    ruvo_testing::LogCapture inner;
    ruvo_cfg::log::warn("ruvo_map", "AI lists: the update x cannot be read (gone)");
    ASSERT_EQ(inner.lines().size(), 1u);
    EXPECT_EQ(inner.lines()[0].level, ruvo_cfg::log::Level::warn);
    EXPECT_EQ(inner.lines()[0].target, "ruvo_map");
    EXPECT_TRUE(inner.contains("cannot be read"));
  }
  ruvo_cfg::log::info("t", "after");
  EXPECT_EQ(outer.texts(), std::vector<std::string>{"after"});
}

TEST(LibraryLog, LinesFromManyThreadsAllArrive) {
  ruvo_testing::LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) ruvo_cfg::log::info("t", "line");
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(capture.lines().size(), 800u);
}

}  // namespace
