// Whole install jobs with the real pipeline: a generated installation, a
// content folder, mods made by the test, and a probe that fakes free space.
// The original installation is compared before and after every test, and no
// staging may be left behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/core_home.hpp"
#include "install/held_job.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_testing/installation.hpp"

namespace ruvo_launcher_test {

// 1024 of these, 1 TiB, is the free space the fixture reports by default, so space runs out only
// where a test lowers it.
inline constexpr std::uint64_t kPipeGiB = 1073741824ULL;

// Compares whole lines; a line that merely contains the text does not count.
inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Reads the registry from the disk. The result is empty for a missing record as well as for one
// without paths, so an empty expectation covers both.
inline std::vector<std::string> record_paths(const std::filesystem::path& content, const std::string& name) {
  for (const ruvo_launcher_lib::mods::Mod& m : ruvo_launcher_lib::mods::load(content).mods) {
    if (m.name == name) return m.paths;
  }
  return {};
}

}  // namespace ruvo_launcher_test

class InstallPipeline : public CoreHome {
 protected:
  using Progress = ruvo_launcher_lib::install::Progress;
  using InstallMode = ruvo_launcher_lib::install::InstallMode;

  void SetUp() override {
    CoreHome::SetUp();
    ruvo_launcher_lib::install::reset_for_tests();
    std::filesystem::create_directories(content_);
    ruvo_launcher_lib::install::set_free_space_probe_for_tests(
        [this](const std::filesystem::path&) { return std::optional<std::uint64_t>(free_.load()); });
    // Taken last, once the generated installation is complete, as the reference for TearDown.
    game_before_ = ruvo_testing::tree_snapshot(game_);
  }
  void TearDown() override {
    // Jobs are reset before the probe is taken away: the probe captures this fixture and must not
    // be left in place after it is gone.
    ruvo_launcher_lib::install::reset_for_tests();
    ruvo_launcher_lib::install::set_free_space_probe_for_tests(std::nullopt);
    EXPECT_EQ(ruvo_testing::tree_snapshot(game_), game_before_) << "the original installation was written";
    EXPECT_FALSE(std::filesystem::exists(content_ / ".install-staging")) << "staging was left behind";
    CoreHome::TearDown();
  }

  // Blocks until the job has ended, so the returned progress is final.
  Progress install(const std::filesystem::path& source, InstallMode mode = InstallMode::Auto, bool from_inbox = false) {
    const auto job = ruvo_launcher_lib::install::start(content_, game_, source, mode, from_inbox);
    ruvo_launcher_test::wait_ended(*job);
    return job->snapshot();
  }

  // Declared first because the paths below are built from it; game_ even creates the installation
  // while the fixture is constructed, before SetUp.
  ruvo_testing::TempDir tmp_;
  std::filesystem::path content_ = tmp_ / "content";
  std::filesystem::path src_ = tmp_ / "src";
  std::filesystem::path game_ = ruvo_testing::make_installation(tmp_ / "RUVO 2");
  std::string game_before_;
  // Atomic because a test may change it while the probe reads it from a running job.
  std::atomic<std::uint64_t> free_{1024 * ruvo_launcher_test::kPipeGiB};
};
