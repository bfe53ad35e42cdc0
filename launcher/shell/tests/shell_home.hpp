// A fresh HOME (so a fresh data folder) for each test of the shell, the fake
// engine as the engine program, and every process-wide memory of the shell
// and the core forgotten before and after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "kelvara_launcher_app/service.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_lookup.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/fixtures.hpp"

class ShellHome : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_everything();
    ruvo_launcher_lib::set_game_lookup(ruvo_launcher_lib::GameLookup{
        .game_folder = {}, .engine_program = [] { return std::optional(ruvo_testing::fake_kelvara()); }});
  }
  void TearDown() override { forget_everything(); }

  static void forget_everything() {
    kelvara_launcher_app::service::reset_for_tests();
    kelvara_launcher_app::service::set_limits_for_tests(std::nullopt);
    ruvo_launcher_lib::reset_data_dir_for_tests();
    ruvo_launcher_lib::reset_game_lookup_for_tests();
    ruvo_launcher_lib::reset_texts_for_tests();
    ruvo_launcher_lib::set_text_source_for_tests(std::nullopt);
  }

  std::filesystem::path data() const { return home_.path() / ".kelvara"; }

  ruvo_testing::TempDir home_;
  ruvo_testing::ScopedEnv env_home_{"HOME", home_.path().string()};
  ruvo_testing::ScopedEnv env_log_{"FAKE_SERVICE_LOG", (home_.path() / "requests.log").string()};
  ruvo_testing::ScopedEnv env_crash_{"FAKE_SERVICE_CRASH_AFTER", std::nullopt};
  ruvo_testing::ScopedEnv env_quit_{"FAKE_SERVICE_IGNORE_QUIT", std::nullopt};
  ruvo_testing::ScopedEnv env_silent_{"FAKE_SERVICE_SILENT", std::nullopt};
};
