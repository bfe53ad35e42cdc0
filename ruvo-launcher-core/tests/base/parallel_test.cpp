/*
 * Checks that Pool::map puts each result at its input index for several pool sizes, and that an
 * item that throws costs only its own result. The third argument of map receives the index and
 * text of such a failure.
 */
#include "ruvo_launcher_lib/base/parallel.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace {

using namespace ruvo_launcher_lib::parallel;

TEST(ParallelPool, ResultsKeepInputOrderAndAFailingItemIsLeftOut) {
  EXPECT_GE(default_workers(), 2U);
  EXPECT_LE(default_workers(), 8U);
  for (unsigned workers : {1U, 2U, 8U}) {
    Pool pool(workers);
    EXPECT_EQ(pool.workers(), workers);
    std::vector<std::size_t> failed;
    // Two batches on one pool, as the vehicle scan runs its chunks.
    for (int batch = 0; batch < 2; ++batch) {
      // Without this the second batch would also show the first one's failure.
      failed.clear();
      const auto out = pool.map<std::size_t>(
          1000,
          [](std::size_t i) {
            if (i == 500) throw std::runtime_error("broken");
            return i * i;
          },
          [&](std::size_t i, const std::string& why) {
            EXPECT_EQ(why, "broken");
            // No lock guards this list. One failing item means one call per batch; with more, the
            // test would depend on map never reporting two at once.
            failed.push_back(i);
          });
      ASSERT_EQ(out.size(), 1000U);
      for (std::size_t i = 0; i < out.size(); ++i) {
        if (i == 500) {
          EXPECT_FALSE(out[i]);
        } else {
          EXPECT_EQ(out[i], i * i) << workers << " workers, item " << i;
        }
      }
      EXPECT_EQ(failed, std::vector<std::size_t>{500});
    }
  }
}

TEST(ParallelPool, TheCallerWorksAloneWhenNoThreadStarts) {
  Pool pool(4, [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  // Four threads were asked for, but workers() counts those that really started.
  EXPECT_EQ(pool.workers(), 0U);
  const auto caller = std::this_thread::get_id();
  const auto out = pool.map<int>(
      40,
      [&](std::size_t i) {
        // Every item has to run on the calling thread, as no other exists.
        EXPECT_EQ(std::this_thread::get_id(), caller);
        return static_cast<int>(i) + 1;
      },
      [](std::size_t, const std::string&) { ADD_FAILURE(); });
  ASSERT_EQ(out.size(), 40U);
  EXPECT_EQ(out.front(), 1);
  EXPECT_EQ(out.back(), 40);
}

}  // namespace
