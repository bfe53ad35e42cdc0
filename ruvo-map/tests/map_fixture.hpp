// Small builders for the map tests: texts with CRLF line ends and tile objects
// (the shared content writers), game text read from bytes, and tests that start
// without content roots.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace map_test {

namespace fs = std::filesystem;

// The game's text layout and tile objects come from the shared content writers.
using ruvo_testing::content::crlf;
using ruvo_testing::content::num;
using ruvo_testing::content::object_block;
using ruvo_testing::content::TileObject;

inline ruvo_cfg::CfgFile cfg(std::string_view text, const fs::path& path = "test.cfg") {
  return ruvo_cfg::CfgFile::from_bytes(path, text);
}

// Every test starts and ends without content roots, so no cached listing of
// another test is seen.
class RootsTest : public ::testing::Test {
 protected:
  void SetUp() override { ruvo_cfg::reset_content_roots(); }
  void TearDown() override { ruvo_cfg::reset_content_roots(); }
  ruvo_testing::TempDir tmp;
};

}  // namespace map_test
