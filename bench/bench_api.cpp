// The command API's door: one trivial command dispatched in process (a
// preview warm-up against a host that answers at once), beside the same
// handler called directly; and the start-up record warm, beside reading the
// settings alone, which is the largest part of it. Goals: dispatch under 20
// microseconds, bootstrap under 10 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "goals.hpp"
#include "ruvo_launcher_api/api.hpp"
#include "ruvo_launcher_api/preview.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"
#include "quiet_host.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ruvo_launcher_api::Answer;
using ruvo_launcher_api::RendererAnswer;

// A HOME of the benchmark's own, removed at the end.
struct Home {
  fs::path top;
  Home() {
    top = fs::read_symlink("/proc/self/exe").parent_path() / fmt::format("bench-api-home-{}", ::getpid());
    fs::create_directories(top);
    ::setenv("HOME", top.c_str(), 1);
    ::setenv("RUVO_CONTENT", (top / "content").c_str(), 1);
    ruvo_launcher_lib::reset_data_dir_for_tests();
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(top, ec);
  }
};

Home& home() {
  static Home h;
  return h;
}

void BM_Baseline_HandlerDirect(benchmark::State& state) {
  bench::QuietHost host;
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_launcher_api::preview_warm(host));
}
BENCHMARK(BM_Baseline_HandlerDirect);

void BM_Dispatch_TrivialCommand(benchmark::State& state) {
  bench::QuietHost host;
  const json args = json::object();
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_launcher_api::call("preview_warm", args, host));
}
BENCHMARK(BM_Dispatch_TrivialCommand);

void BM_Dispatch_UnknownCommand(benchmark::State& state) {
  home();
  bench::QuietHost host;
  const json args = json::object();
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_launcher_api::call("Bootstrap", args, host));
}
BENCHMARK(BM_Dispatch_UnknownCommand);

void BM_Baseline_GetSettings(benchmark::State& state) {
  home();
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_launcher_lib::get_settings());
}
BENCHMARK(BM_Baseline_GetSettings)->Unit(benchmark::kMicrosecond);

void BM_Bootstrap_Warm(benchmark::State& state) {
  home();
  bench::QuietHost host;
  const json args = json::object();
  (void)ruvo_launcher_api::call("bootstrap", args, host);
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_launcher_api::call("bootstrap", args, host));
}
BENCHMARK(BM_Bootstrap_Warm)->Unit(benchmark::kMicrosecond);

// The page's poll through the door, over an empty content folder
// (the poll's own figures with running games are in bench_poll).
void BM_Poll_Warm(benchmark::State& state) {
  home();
  bench::QuietHost host;
  const json args = json::object();
  (void)ruvo_launcher_api::call("poll", args, host);
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_launcher_api::call("poll", args, host));
}
BENCHMARK(BM_Poll_Warm)->Unit(benchmark::kMicrosecond);

void goals(const bench::Figures& f) {
  bench::under("dispatch of a trivial command", f.ms("BM_Dispatch_TrivialCommand"), 0.020);
  bench::under("bootstrap, warm", f.ms("BM_Bootstrap_Warm"), 10);
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
