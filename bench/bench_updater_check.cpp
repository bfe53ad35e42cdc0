// The updater's commands beside their baselines, in the same run: `versions`
// over five pages of 100 releases from a local fake of the code host, beside
// fetching the same pages with one `curl` and a bare JSON parse of each (goal:
// within 1.3x); and `update_status` through the dispatcher, beside a trivial
// command (goal: within 2x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "goals.hpp"
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_launcher_api/api.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_testing/fake_releases.hpp"
#include "quiet_host.hpp"

// Handed to posix_spawnp so that curl runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ruvo_launcher_api::Answer;
using ruvo_launcher_api::RendererAnswer;

// The scratch home and the fake code host that every benchmark here shares. `fake` is built from a
// reference to `server`, so `server` has to stay declared before it: members are made in this
// order and destroyed in reverse.
struct FakeHost {
  ruvo_testing::http::Server server;
  ruvo_testing::http::FakeReleases fake{server};
  fs::path top;
  FakeHost() {
    top = fs::temp_directory_path() / fmt::format("kelvara-bench-check-{}", ::getpid());
    fs::create_directories(top / ".kelvara");
    ::setenv("HOME", top.c_str(), 1);
    ::setenv("RUVO_CONTENT", (top / "content").c_str(), 1);
    // Runs after HOME and RUVO_CONTENT are set, so a data folder worked out from here on lies
    // under `top` and not in the user's real home.
    ruvo_launcher_lib::reset_data_dir_for_tests();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // endpoints are reset on the next line.
    std::ofstream(top / ".kelvara" / "endpoints.json") << fake.endpoints().dump();
    ruvo_cfg::endpoints::reset_for_tests();
    fake.broken({});
    std::vector<ruvo_testing::http::FakeRelease> releases;
    for (int i = 0; i < 500; ++i) {
      // Minor numbers fall from 499 to 0, so all 500 versions differ: i = 0 gives v1.499.0 and i =
      // 8 gives v1.491.1.
      ruvo_testing::http::FakeRelease r{fmt::format("v1.{}.{}", 499 - i, i % 7)};
      r.archive = std::string(64, 'k');
      releases.push_back(std::move(r));
    }
    fake.pages(releases);
  }
  ~FakeHost() {
    std::error_code ec;
    fs::remove_all(top, ec);
  }
};

// Made at the first call and removed at exit. The benchmarks call it before their loops, so the
// setup is never timed.
FakeHost& host() {
  static FakeHost h;
  return h;
}

void BM_Versions_FivePages(benchmark::State& state) {
  FakeHost& h = host();
  bench::QuietHost platform;
  for (auto _ : state) {
    auto answer = ruvo_launcher_api::call("versions", json::object(), platform);
    // 500 is five pages of 100. A failed call is caught by the first test, so its answer is not
    // read.
    if (!answer || (*answer)["list"].size() != 500) state.SkipWithError("the listing is incomplete");
  }
  (void)h;
}
BENCHMARK(BM_Versions_FivePages)->Unit(benchmark::kMillisecond);

void BM_Baseline_CurlFivePagesAndParse(benchmark::State& state) {
  FakeHost& h = host();
  for (auto _ : state) {
    // One process fetches all five pages. Curl pairs each URL with an `-o` in order, so page 3
    // lands in page3.json.
    std::vector<std::string> argv = {"curl", "-s", "-H", "Accept: application/vnd.github+json"};
    for (int page = 1; page <= 5; ++page) {
      argv.push_back(fmt::format("{}/releases?per_page=100&page={}", h.fake.api(), page));
      argv.push_back("-o");
      argv.push_back((h.top / fmt::format("page{}.json", page)).string());
    }
    std::vector<char*> args;
    // The pointers lead into the strings of `argv`, which must therefore be complete before this
    // loop and outlive the spawn.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, args.data(), environ) != 0) {
      // Nothing was started, so there is no child to wait for and the loop has to end here.
      state.SkipWithError("curl cannot be started");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::size_t n = 0;
    for (int page = 1; page <= 5; ++page) {
      std::ifstream in(h.top / fmt::format("page{}.json", page));
      // With exceptions off, a malformed page gives a discarded value instead of throwing, and the
      // total then misses 500.
      n += json::parse(in, nullptr, false).size();
    }
    if (n != 500) state.SkipWithError("curl fetched too little");
  }
}
BENCHMARK(BM_Baseline_CurlFivePagesAndParse)->Unit(benchmark::kMillisecond);

void BM_Dispatch_UpdateStatus(benchmark::State& state) {
  (void)host();
  bench::QuietHost platform;
  const json args = json::object();
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_launcher_api::call("update_status", args, platform));
}
BENCHMARK(BM_Dispatch_UpdateStatus);

void BM_Baseline_DispatchTrivialCommand(benchmark::State& state) {
  (void)host();
  bench::QuietHost platform;
  const json args = json::object();
  // Same dispatcher, arguments and host as the `update_status` run, so the ratio of the two shows
  // what that command itself adds.
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_launcher_api::call("preview_warm", args, platform));
}
BENCHMARK(BM_Baseline_DispatchTrivialCommand);

// Runs are looked up by benchmark name, so renaming a benchmark means changing its string here
// too.
void goals(const bench::Figures& f) {
  bench::within("versions, five pages of 100 releases", f.ms("BM_Versions_FivePages"),
                f.ms("BM_Baseline_CurlFivePagesAndParse"), 1.3, "curl and a bare parse");
  bench::within("update_status through the dispatcher", f.ms("BM_Dispatch_UpdateStatus"),
                f.ms("BM_Baseline_DispatchTrivialCommand"), 2, "a trivial command");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
