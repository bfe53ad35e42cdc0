// The vehicle listing of the command-line mode, `kelvara_launcher_app --cli
// vehicles`, on generated installations of 100, 1,000 and 5,000 bus folders
// (about 300 KB of text each, one text file in ten in windows-1252), each run
// a fresh process:
// - cold: no content-index.json, every folder read on the scan's pool;
// - warm: the index of the run before, nothing changed;
// beside one `cat` process reading every file the scan reads (the floor), in
// the same run, with each process's peak memory; and the progress events of
// `ruvo-api-call vehicles` (events per second of the scan).
// Goals: cold within 3x of the floor, warm at most half of it, cold peak
// memory at most twice the warm, at most 8 events a second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "goals.hpp"
#include "listing_goals.hpp"
#include "game_folder.hpp"
#include "child_run.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "ruvo_testing/content.hpp"


namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;

// A home folder, an installation with generated bus folders and an empty
// content folder, removed at exit.
struct Installation {
  fs::path base;
  fs::path home, game, content_folder;
  std::vector<fs::path> files_read;

  explicit Installation(std::size_t folders) {
    base = fs::temp_directory_path() /
           ("kelvara-bench-vehicles-" + content::num(std::int64_t{std::random_device{}()}) + "-" +
            content::num(static_cast<std::int64_t>(folders)));
    home = base / "home";
    game = base / "RUVO 2";
    content_folder = base / "C";
    fs::create_directories(home);
    bench::write_essentials(game);
    content::BusGeneration g;
    g.folders = folders;
    files_read = content::generate_bus_folders(game, g).files_read;
  }
  ~Installation() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  fs::path index() const { return home / ".kelvara" / "cache" / "content-index.json"; }
};

Installation& installation(std::size_t folders) {
  static std::map<std::size_t, std::unique_ptr<Installation>> made;
  auto& slot = made[folders];
  if (!slot) slot = std::make_unique<Installation>(folders);
  return *slot;
}

using Run = bench::ChildRun;

// One child process on the generated installation.
Run run(const std::vector<std::string>& args, const Installation& at, const std::string& err_to = {}) {
  return bench::run_child(args, {"HOME=" + at.home.string(), "RUVO_ROOT=" + at.game.string(),
                                 "RUVO_CONTENT=" + at.content_folder.string()}, err_to);
}

// Every file the listing reads, by `cat` (in as many processes as the command line's limit needs).
Run cat_files(const Installation& at) { return bench::run_cat(at.files_read, {"HOME=" + at.home.string()}); }

bench::MedianRuns& medians() {
  static bench::MedianRuns m;
  return m;
}

template <class Prepare, class Once>
void measure_runs(benchmark::State& state, const std::string& kind, const Installation& at, Prepare prepare, Once once) {
  std::vector<Run> runs;
  for (auto _ : state) {
    prepare();
    const Run r = once();
    if (r.code != 0) state.SkipWithError("the process failed");
    state.SetIterationTime(r.seconds);
    runs.push_back(r);
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  if (runs.empty()) return;
  const Run mid = runs[runs.size() / 2];
  medians()[{kind, static_cast<std::size_t>(state.range(0))}] = mid;
  state.counters["peak_MB"] = mid.peak_mb;
  state.counters["cpu_ms"] = mid.cpu * 1000.0;
  state.counters["files"] = static_cast<double>(at.files_read.size());
}

template <class Prepare>
void measure(benchmark::State& state, const std::string& kind, const std::vector<std::string>& args,
             const Installation& at, Prepare prepare) {
  measure_runs(state, kind, at, prepare, [&] { return run(args, at); });
}

void remove_index(const Installation& at) {
  std::error_code ec;
  fs::remove(at.index(), ec);
}

void BM_CatTheFilesBaseline(benchmark::State& state) {
  const Installation& at = installation(static_cast<std::size_t>(state.range(0)));
  (void)cat_files(at);  // every file in the page cache first, as for the scan
  measure_runs(state, "cat", at, [] {}, [&] { return cat_files(at); });
}

void BM_CliVehiclesCold(benchmark::State& state) {
  const Installation& at = installation(static_cast<std::size_t>(state.range(0)));
  measure(state, "cold", {KELVARA_LAUNCHER_APP, "--cli", "vehicles"}, at, [&] { remove_index(at); });
}

void BM_CliVehiclesWarm(benchmark::State& state) {
  const Installation& at = installation(static_cast<std::size_t>(state.range(0)));
  (void)run({KELVARA_LAUNCHER_APP, "--cli", "vehicles"}, at);  // the index in place
  measure(state, "warm", {KELVARA_LAUNCHER_APP, "--cli", "vehicles"}, at, [] {});
}

// The command API's scan from a cold index: its progress events per second.
void BM_ApiVehiclesEvents(benchmark::State& state) {
  const Installation& at = installation(static_cast<std::size_t>(state.range(0)));
  const std::string events_file = (at.base / "events.txt").string();
  double events = 0, seconds = 0;
  for (auto _ : state) {
    remove_index(at);
    const Run r = run({RUVO_API_CALL, "vehicles"}, at, events_file);
    if (r.code != 0) state.SkipWithError("the process failed");
    state.SetIterationTime(r.seconds);
    std::ifstream in(events_file);
    events = 0;
    for (std::string line; std::getline(in, line);) events += line.starts_with("event vehicles-progress ") ? 1 : 0;
    seconds = r.seconds;
  }
  state.counters["events"] = events;
  state.counters["events_per_s"] = seconds > 0 ? events / seconds : 0;
}

// The goals as ratios of the medians above: cold within 3x of `cat`, warm
// at most half of it, cold peak memory at most twice the warm, at most 8 progress events a second.
void goals(const bench::Figures& f) {
  for (const std::size_t n : {std::size_t{100}, std::size_t{1000}, std::size_t{5000}}) {
    const std::string at = "--cli vehicles, " + std::to_string(n) + " folders";
    bench::listing_goals(at, medians(), n, 3);
    const auto events = f.counter("BM_ApiVehiclesEvents/" + std::to_string(n), "events_per_s");
    if (!events) {
      bench::goal_unmeasured(at + ", progress events", "at most 8 a second");
    } else {
      bench::goal(at + ", progress events", fmt::format("{:.1f}/s", *events), "-", "at most 8 a second", *events <= 8);
    }
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(1000)->Arg(5000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CatTheFilesBaseline)->Apply(sizes);
BENCHMARK(BM_CliVehiclesCold)->Apply(sizes);
BENCHMARK(BM_CliVehiclesWarm)->Apply(sizes);
BENCHMARK(BM_ApiVehiclesEvents)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
