// HOF texts parsed in memory, and a fresh set of content roots per test for
// the lookups that search them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_vehicle/hof.hpp"

namespace hof_test {

namespace fs = std::filesystem;

inline ruvo_vehicle::hof::Hof parsed(std::string_view text) {
  return ruvo_vehicle::hof::Hof::parse(ruvo_cfg::CfgFile::from_bytes("test.hof", text));
}

// A HOF file whose display name is `name`.
inline std::string named_hof(std::string_view name) { return "[name]\n" + std::string(name) + "\n"; }

class HofContent : public ::testing::Test {
 protected:
  void SetUp() override { ruvo_cfg::reset_content_roots(); }
  void TearDown() override { ruvo_cfg::reset_content_roots(); }

  ruvo_testing::TempDir tmp;
};

}  // namespace hof_test
