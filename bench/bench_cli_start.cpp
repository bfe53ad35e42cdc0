// The command-line mode's start as a caller pays it: `kelvara_launcher_app
// --cli config` with an empty home folder, a fresh process each time, beside
// `curl --version` (a program of about the same libraries, minus the window's)
// run alternately in the same run. Goal: within 2x of curl. The window's start
// as a contrast: the same program's self-test, which loads the window's module
// and its libraries but opens no window.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "child_run.hpp"
#include "goals.hpp"

namespace {

namespace fs = std::filesystem;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  const fs::path home = fs::temp_directory_path() / fmt::format("bench-cli-start-{}", ::getpid());
  fs::create_directories(home);
  const std::vector<std::string> env = {"HOME=" + home.string()};
  constexpr int kRuns = 31;
  std::vector<double> cli, curl, cli_cpu, curl_cpu, window;
  bool failed = false;
  for (int i = 0; i < kRuns; ++i) {
    const bench::ChildRun c = bench::run_child({KELVARA_LAUNCHER_APP, "--cli", "config"}, env);
    const bench::ChildRun b = bench::run_child({"curl", "--version"}, env);
    failed = failed || c.code != 0 || b.code != 0;
    cli.push_back(c.seconds * 1e3);
    cli_cpu.push_back(c.cpu * 1e3);
    curl.push_back(b.seconds * 1e3);
    curl_cpu.push_back(b.cpu * 1e3);
    if (i % 5 == 0) window.push_back(bench::run_child({KELVARA_LAUNCHER_APP, "--self-test"}, env).seconds * 1e3);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  std::printf("medians of %d runs: --cli config %.1f ms wall, %.1f ms CPU; curl --version %.1f ms wall, %.1f ms CPU; "
              "--self-test (the window's module loaded) %.1f ms wall\n",
              kRuns, median(cli), median(cli_cpu), median(curl), median(curl_cpu), median(window));
  if (failed) {
    bench::goal_unmeasured("--cli config start, wall", "within 2x of curl --version");
    return 1;
  }
  bench::within("--cli config start, wall", median(cli), median(curl), 2, "curl --version");
  return 0;
}
