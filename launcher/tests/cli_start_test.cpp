// What the program loads for each mode: the command-line mode answers without
// the window's module and libraries, and the window mode and the self-test
// say plainly when the module beside the program is missing or broken.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_run.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;

using app_test::AppRun;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every file the dynamic loader opened for one run of the program, as it reports them.
std::string loaded_files(const std::vector<std::string>& args, AppRun& run) {
  ruvo_testing::TempDir log;
  {
    ruvo_testing::ScopedEnv debug("LD_DEBUG", "files");
    ruvo_testing::ScopedEnv to("LD_DEBUG_OUTPUT", (log.path() / "loader").string());
    run = app_test::run_app(args);
  }
  std::string all;
  for (const auto& entry : fs::directory_iterator(log.path())) all += ruvo_testing::read_file(entry.path());
  return all;
}

const std::vector<std::string> kWindowFiles = {"kelvara-window.so", "libgtk-3.so", "libwebkit2gtk-4.1.so",
                                               "libjavascriptcoregtk-4.1.so"};

TEST(LauncherStart, TheCommandLineLoadsNoneOfTheWindowsLibraries) {
  ruvo_testing::TempDir home;
  ruvo_testing::ScopedEnv h("HOME", home.path().string());
  ruvo_testing::ScopedEnv display("DISPLAY", std::nullopt);
  ruvo_testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);

  AppRun cli;
  const std::string by_cli = loaded_files({"--cli", "config"}, cli);
  EXPECT_EQ(cli.code, 0) << cli.err;
  ASSERT_TRUE(contains(by_cli, "libc.so")) << "the loader reported nothing:\n" << by_cli;
  for (const std::string& file : kWindowFiles) EXPECT_FALSE(contains(by_cli, file)) << file << " loaded by --cli";

  // The window mode loads them all (and then finds no display).
  AppRun window;
  const std::string by_window = loaded_files({}, window);
  EXPECT_EQ(window.code, 1);
  EXPECT_TRUE(contains(window.err, "the launcher's window could not open: ")) << window.err;
  for (const std::string& file : kWindowFiles) EXPECT_TRUE(contains(by_window, file)) << file << " not loaded";
}

// The program copied alone into a folder: the command line still answers; the
// self-test and the window name the module and the loader's reason.
TEST(LauncherStart, WithoutItsWindowModuleTheProgramStillAnswersOnTheCommandLine) {
  ruvo_testing::TempDir home;
  ruvo_testing::ScopedEnv h("HOME", home.path().string());
  ruvo_testing::ScopedEnv display("DISPLAY", std::nullopt);
  ruvo_testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const AppRun beside_module = app_test::run_app({"--cli", "config"});
  ASSERT_EQ(beside_module.code, 0) << beside_module.err;

  struct Case {
    const char* what;
    std::optional<std::string> module;  // the module file's bytes; none: no file
    const char* reason;                 // the loader's words after the module's path
  };
  const Case cases[] = {
      {"no module", std::nullopt, ": cannot open shared object file"},
      {"a module that is no library", std::string("not a library"), ": file too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ruvo_testing::TempDir folder;
    const fs::path program = folder.path() / "kelvara-launcher";
    fs::copy_file(KELVARA_LAUNCHER_APP, program);
    const fs::path module = folder.path() / "kelvara-window.so";
    if (c.module) ruvo_testing::write_file(module, *c.module);

    const AppRun cli = app_test::run_program(program.string(), {"--cli", "config"});
    EXPECT_EQ(cli.code, 0) << cli.err;
    EXPECT_EQ(cli.out, beside_module.out);

    const AppRun test = app_test::run_program(program.string(), {"--self-test"});
    EXPECT_EQ(test.code, 1);
    EXPECT_EQ(test.out, "");
    const std::string expected = "self-test failed: the window's part cannot be loaded: " + module.string() + c.reason;
    EXPECT_EQ(test.err.substr(0, expected.size()), expected) << test.err;

    const AppRun window = app_test::run_program(program.string(), {});
    EXPECT_EQ(window.code, 1);
    const std::string line = "the launcher's window could not open: " + module.string() + c.reason;
    EXPECT_EQ(window.err.substr(0, line.size()), line) << window.err;
    EXPECT_TRUE(contains(ruvo_testing::read_file(home.path() / ".kelvara" / "launcher.log"), line));
  }
}

}  // namespace
