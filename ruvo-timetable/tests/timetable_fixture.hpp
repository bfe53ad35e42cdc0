// Fresh content roots and mounts for every test, and short builders of the
// timetable files' text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace timetable_test {

namespace fs = std::filesystem;

// Mounts and content roots live outside the fixture object, so they are reset before a test,
// against leftovers of others, and again after it. gtest builds a new object for each test, so tmp
// is new too, and TearDown runs before it is destroyed.
class RootsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    ruvo_cfg::vfs::reset_mounts();
    ruvo_cfg::reset_content_roots();
  }

  ruvo_testing::TempDir tmp;
};

inline std::string busstop(const std::string& name, int number, long long id) {
  return "[busstop]\r\n" + name + "\r\n" + std::to_string(number) + "\r\n" + std::to_string(id) + "\r\n0\r\n0\r\n0\r\n";
}

// The file wants the length first, while the arguments start with the two ends.
inline std::string stnlink(long long from, long long to, int length) {
  return "[StnLink]\r\n" + std::to_string(length) + "\r\n" + std::to_string(from) + "\r\n" + std::to_string(to) +
         "\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";
}

inline std::string trip_text(const std::string& terminus) { return "[trip]\r\n\r\n" + terminus + "\r\n5\r\n"; }

inline std::string line_text(int priority) { return "[priority]\r\n" + std::to_string(priority) + "\r\n"; }

}  // namespace timetable_test
