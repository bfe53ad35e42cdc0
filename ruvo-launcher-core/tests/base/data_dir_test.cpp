/*
 * Checks where the data folder lies, when it is made, and that log lines reach its launcher.log.
 * data_dir remembers its answer for the whole process, so a test that needs the folder first
 * points HOME at a temporary folder and then calls reset_data_dir_for_tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "ruvo_cfg/log.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"

using namespace ruvo_launcher_lib;
using ruvo_testing::ScopedEnv;
using ruvo_testing::TempDir;

TEST(DataDir, HomeVariablesDecideWhereItLies) {
  TempDir t;
  struct Case {
    std::optional<std::string> home, profile;
    fs::path expected;
  };
  const Case cases[] = {
      {t.path().string(), std::nullopt, t.path() / ".kelvara"},
      {std::nullopt, (t / "p").string(), t / "p" / ".kelvara"},
      {std::string(""), (t / "p").string(), fs::path(".kelvara")},  // empty HOME still counts as set
      {std::nullopt, std::nullopt, fs::path(".kelvara")},
  };
  const fs::path before = fs::current_path();
  // Two of the cases expect a relative .kelvara, which lands in the current folder, so the test
  // moves into a scratch one. It moves back at the end, before the temporary folder is removed.
  fs::create_directories(t / "cwd");
  fs::current_path(t / "cwd");
  for (const Case& c : cases) {
    ScopedEnv h("HOME", c.home);
    ScopedEnv p("USERPROFILE", c.profile);
    reset_data_dir_for_tests();
    EXPECT_EQ(data_dir(), c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
  fs::current_path(before);
}

TEST(DataDir, DeletedFolderIsNotMadeAgainAndItsLogLinesAreLost) {
  TempDir t;
  ScopedEnv h("HOME", t.path().string());
  reset_data_dir_for_tests();
  const fs::path dir = data_dir();
  log_line("first");
  const std::string log = ruvo_testing::read_file(dir / "launcher.log");
  ASSERT_FALSE(log.empty());
  // The comparison runs to the end of the file, so it also shows that "first" is the only entry so
  // far. What stands before the first space must parse as a number.
  EXPECT_EQ(log.substr(log.find(' ')), " first\n");
  EXPECT_GT(std::stoll(log.substr(0, log.find(' '))), 1700000000LL);

  fs::remove_all(dir);
  // The remembered path still comes back after the folder is gone.
  EXPECT_EQ(data_dir(), dir);
  EXPECT_FALSE(fs::exists(dir));
  log_line("lost");  // no folder: nothing written, nothing thrown
  EXPECT_FALSE(fs::exists(dir));
}

TEST(DataDir, LocalNowIsACalendarTime) {
  auto now = local_now();
  ASSERT_TRUE(now.has_value());
  EXPECT_GE(now->year, 2024);
  EXPECT_TRUE(now->month >= 1 && now->month <= 12);
  EXPECT_TRUE(now->hour >= 0 && now->hour <= 23);
}

TEST(DataDir, WhatTheGameFileReadersLogReachesTheLauncherLog) {
  TempDir t;
  ScopedEnv h("HOME", t.path().string());
  reset_data_dir_for_tests();
  ruvo_cfg::log::warn("ruvo_map", "AI lists: the update x cannot be read (gone)");
  const std::string log = ruvo_testing::read_file(data_dir() / "launcher.log");
  EXPECT_NE(log.find(" AI lists: the update x cannot be read (gone)\n"), std::string::npos) << log;
}
