// A fresh HOME with a generated installation ("RUVO 2") and the launcher's
// content folder C, for the catalog's tests; the airport answers and every
// memory of the core are forgotten before and after.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/catalog/airports.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/installation.hpp"

class CatalogHome : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    ruvo_launcher_lib::airports::reset_for_tests();
    ruvo_testing::make_installation(game);
    before = ruvo_testing::tree_snapshot(game);
    ruvo_launcher_lib::set_launcher_program_for_tests(t / "launcher" / "app");
  }
  void TearDown() override {
    ruvo_launcher_lib::airports::reset_for_tests();
    EXPECT_EQ(ruvo_testing::tree_snapshot(game), before) << "the installation was written";
    CoreHome::TearDown();
  }

  // After a test wrote into the installation itself, before listing it.
  void installation_done() { before = ruvo_testing::tree_snapshot(game); }

  // The content language, as settings.cfg names it.
  void speak(const std::string& code) { ruvo_testing::write_file(data() / "settings.cfg", "language=" + code + "\n"); }

  // A new launcher process: nothing kept in memory, the roots registered afresh.
  static void restart() { forget_everything(); }

  // The log lines so far that contain `part`.
  std::size_t logged(std::string_view part) const {
    const std::filesystem::path log = data() / "launcher.log";
    if (!std::filesystem::exists(log)) return 0;
    const std::string text = ruvo_testing::read_file(log);
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  // A file's content replaced while its time and length stay as they were, so
  // that only a reader that really opens it sees the change.
  static void rewrite_unseen(const std::filesystem::path& p, const std::string& text) {
    const auto time = std::filesystem::last_write_time(p);
    ruvo_testing::write_file(p, text);
    std::filesystem::last_write_time(p, time);
  }

  static void touch_later(const std::filesystem::path& p) {
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::seconds(5));
  }

  ruvo_testing::TempDir t;
  std::filesystem::path game = t / "RUVO 2";
  std::filesystem::path content = t / "C";
  std::string before;
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", (t / "RUVO 2").string()};
  ruvo_testing::ScopedEnv content_{"RUVO_CONTENT", (t / "C").string()};
};
