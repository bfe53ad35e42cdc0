// A fresh HOME (and so a fresh data folder) for each test, and no game folder
// or engine program until a test connects one.
#pragma once

#include <gtest/gtest.h>

#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_lookup.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"

class SettingsHome : public ::testing::Test {
 protected:
  void SetUp() override {
    ruvo_launcher_lib::reset_data_dir_for_tests();
    ruvo_launcher_lib::reset_game_lookup_for_tests();
  }
  void TearDown() override {
    ruvo_launcher_lib::reset_game_lookup_for_tests();
    ruvo_launcher_lib::reset_data_dir_for_tests();
  }

  void connect_game_folder(const std::filesystem::path& folder) {
    ruvo_launcher_lib::set_game_lookup({[folder]() -> ruvo_cfg::Result<std::filesystem::path> { return folder; }, {}});
  }

  std::filesystem::path data() const { return home_.path() / ".kelvara"; }

  ruvo_testing::TempDir home_;
  ruvo_testing::ScopedEnv env_{"HOME", home_.path().string()};
};
