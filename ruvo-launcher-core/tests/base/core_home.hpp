// A fresh HOME (so a fresh data folder) for each test of the core's paths,
// configuration, content roots and index, with every process-wide memory of
// them forgotten before and after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/test_state.hpp"
#include "ruvo_launcher_lib/content/game_lookup.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"

class CoreHome : public ::testing::Test {
 protected:
  void SetUp() override { forget_everything(); }
  void TearDown() override { forget_everything(); }

  static void forget_everything() { ruvo_launcher_lib::reset_core_state_for_tests(); }

  std::filesystem::path data() const { return home_.path() / ".kelvara"; }

  // A program file with the execute bits set.
  static std::filesystem::path program(const std::filesystem::path& p) {
    ruvo_testing::write_file(p, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(p, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                        std::filesystem::perms::others_exec);
    return p;
  }

  ruvo_testing::TempDir home_;
  ruvo_testing::ScopedEnv env_home_{"HOME", home_.path().string()};
  ruvo_testing::ScopedEnv env_root_{"RUVO_ROOT", std::nullopt};
  ruvo_testing::ScopedEnv env_content_{"RUVO_CONTENT", std::nullopt};
  ruvo_testing::ScopedEnv env_bin_{"KELVARA_BIN", std::nullopt};
};
