// A fresh set of content roots and caches for every test, and a short way to
// lay out files below a root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace content_test {

namespace fs = std::filesystem;

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override { ruvo_cfg::reset_content_roots(); }
  void TearDown() override { ruvo_cfg::reset_content_roots(); }

  // Files (relative paths, '/' separated) with their own path as content.
  static void files(const fs::path& root, std::initializer_list<const char*> rels) {
    for (const char* rel : rels) ruvo_testing::write_file(root / rel, rel);
  }

  ruvo_testing::TempDir tmp;
};

}  // namespace content_test
