// The map listing of the command-line mode, `kelvara_launcher_app --cli maps`,
// on generated installations of 100, 1,000 and 5,000 map folders (100 KB
// global files, one map in ten finding its entry points on 16 tiles, one in
// ten written in windows-1252), each run a fresh process:
// - cold: no content-index.json, every map read;
// - warm: the index of the run before, nothing changed;
// beside one `cat` process reading every file the listing reads (the floor),
// in the same run, with each process's peak memory; for context also the same
// files read inside the benchmark's own process, and the program's start alone.
// Goals: cold within 5x of the floor (the listing runs on one thread), warm
// at most half of it, cold peak memory at most twice the warm.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

// A home folder, an installation with `maps` generated map folders and an
// empty content folder, removed at exit.
struct Installation {
  fs::path base;
  fs::path home, game, content_folder;
  std::vector<fs::path> files_read;

  explicit Installation(std::size_t maps) {
    base = fs::temp_directory_path() /
           ("kelvara-bench-catalog-" + content::num(std::int64_t{std::random_device{}()}) + "-" +
            content::num(static_cast<std::int64_t>(maps)));
    home = base / "home";
    game = base / "RUVO 2";
    content_folder = base / "C";
    fs::create_directories(home);
    bench::write_essentials(game);
    content::MapGeneration g;
    g.maps = maps;
    files_read = content::generate_maps(game, g).files_read;
    files_read.push_back(game / "maps" / "Haselmark" / "global.cfg");
    files_read.push_back(game / "maps" / "Kossfeld-Nord" / "global.cfg");
  }
  ~Installation() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  fs::path index() const { return home / ".kelvara" / "cache" / "content-index.json"; }
};

Installation& installation(std::size_t maps) {
  static std::map<std::size_t, std::unique_ptr<Installation>> made;
  auto& slot = made[maps];
  if (!slot) slot = std::make_unique<Installation>(maps);
  return *slot;
}

using Run = bench::ChildRun;

// One child process on the generated installation.
Run run(const std::vector<std::string>& args, const Installation& at) {
  return bench::run_child(args, {"HOME=" + at.home.string(), "RUVO_ROOT=" + at.game.string(),
                                 "RUVO_CONTENT=" + at.content_folder.string()});
}

// Every file the listing reads, by `cat` (in as many processes as the command line's limit needs).
Run cat_files(const Installation& at) { return bench::run_cat(at.files_read, {"HOME=" + at.home.string()}); }

// The median of each kind per size, for the goals.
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

void BM_CatTheFilesBaseline(benchmark::State& state) {
  const Installation& at = installation(static_cast<std::size_t>(state.range(0)));
  (void)cat_files(at);  // every file in the page cache first, as for the listing
  measure_runs(state, "cat", at, [] {}, [&] { return cat_files(at); });
}

// For context, two more floors: the same files read by this process itself
// (open, read into one buffer, close), and the program started for a command
// that reads nothing of the content (its libraries loaded, launcher.json read).
void BM_ReadTheFilesInProcess(benchmark::State& state) {
  const Installation& at = installation(static_cast<std::size_t>(state.range(0)));
  std::vector<char> buffer(1 << 20);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path& p : at.files_read) {
      const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      for (ssize_t n = 0; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += static_cast<std::uint64_t>(n);
      ::close(fd);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["MB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
}

void BM_ProgramStartAlone(benchmark::State& state) {
  const Installation& at = installation(static_cast<std::size_t>(state.range(0)));
  measure(state, "start", {KELVARA_LAUNCHER_APP, "--cli", "config"}, at, [] {});
}

void BM_CliMapsCold(benchmark::State& state) {
  const Installation& at = installation(static_cast<std::size_t>(state.range(0)));
  measure(state, "cold", {KELVARA_LAUNCHER_APP, "--cli", "maps"}, at, [&] {
    std::error_code ec;
    fs::remove(at.index(), ec);
  });
}

void BM_CliMapsWarm(benchmark::State& state) {
  const Installation& at = installation(static_cast<std::size_t>(state.range(0)));
  (void)run({KELVARA_LAUNCHER_APP, "--cli", "maps"}, at);  // the index in place
  measure(state, "warm", {KELVARA_LAUNCHER_APP, "--cli", "maps"}, at, [] {});
}

// The goals as ratios of the medians above: cold within 5x of `cat`, warm
// at most half of it, cold peak memory at most twice the warm.
void goals(const bench::Figures& f) {
  (void)f;
  for (const std::size_t n : {std::size_t{100}, std::size_t{1000}, std::size_t{5000}}) {
    const std::string at = "--cli maps, " + std::to_string(n) + " folders";
    bench::listing_goals(at, medians(), n, 5);
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(1000)->Arg(5000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CatTheFilesBaseline)->Apply(sizes);
BENCHMARK(BM_ReadTheFilesInProcess)->Apply(sizes);
BENCHMARK(BM_ProgramStartAlone)->Apply(sizes);
BENCHMARK(BM_CliMapsCold)->Apply(sizes);
BENCHMARK(BM_CliMapsWarm)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
