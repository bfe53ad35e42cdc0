// The updater's install steps against their command-line counterparts, in the
// same run: a 200 MiB release download, hashed while it is written (goal:
// within 1.2x of `curl -o` plus `sha256sum` of the same bytes), and the swap of
// 50 top-level items with their old ones moved aside (goal: within 2x of one
// `mv` of the same items).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "goals.hpp"
#include "child_run.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/install.hpp"
#include "ruvo_testing/http_server.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace up = ruvo_platform::updater;

// 209,715,200 bytes. The served file, the release's stated size and the byte rates all use it, so
// they change together.
constexpr std::uint64_t kSize = 200ull << 20;
constexpr int kItems = 50;

// Builds the whole 200 MiB in memory from 1 MiB pieces and hashes it in one go. The size must stay
// a multiple of the piece, or the text would run past `kSize` and the digest would not fit the
// download.
std::string sha_of_blob() {
  // The same digest the server's bytes have, worked out once by the tests' helper.
  std::string all;
  all.reserve(kSize);
  for (std::uint64_t at = 0; at < kSize; at += 1 << 20) all += ruvo_testing::http::pattern_bytes(at, 1 << 20);
  return ruvo_testing::http::sha256_hex(all);
}

// The server, scratch folder and expected digest shared by all four benchmarks. The destructor's
// body runs before the members go, so the folder is removed while the server still exists.
struct InstallSetup {
  ruvo_testing::http::Server server;
  fs::path folder;
  std::string digest;

  InstallSetup() {
    server.route("/k.zip", {.generated = kSize});
    // mkdtemp writes the final name over the X's, so it needs a buffer it may change, not a
    // constant string.
    std::string pattern = (fs::temp_directory_path() / "kelvara-bench-install-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    // The lambda owns its copy of the data path. This has to come before the first updater call,
    // so that the updater's folders are taken from the scratch folder.
    ruvo_platform::services::install({[d = folder / "data"] { return d; }, "0.3.59", {}});
    digest = sha_of_blob();
  }
  ~InstallSetup() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// The first caller pays for hashing the 200 MiB. Call it ahead of the timed loop, as the
// benchmarks do.
InstallSetup& setup() {
  static InstallSetup s;
  return s;
}

void BM_UpdaterDownload(benchmark::State& state) {
  InstallSetup& s = setup();
  up::Release release;
  release.version = "9.9.9";
  release.asset_name = "kelvara-9.9.9-linux.zip";
  release.asset_url = s.server.url("/k.zip");
  // Size and digest describe exactly the bytes the server generates; a download checked against
  // other values would fail.
  release.size = kSize;
  release.sha256 = s.digest;
  up::Hooks hooks;
  // By this clock, a file written during the run looks an hour old.
  hooks.now = [] { return fs::file_time_type::clock::now() + std::chrono::hours(1); };
  up::SharedStatus status;
  for (auto _ : state) {
    if (auto r = up::download(release, status, hooks); !r) state.SkipWithError(r.error().message.c_str());
    state.PauseTiming();
    // Untimed, and needed so that each pass starts without the finished file of the pass before.
    fs::remove(up::download_dir() / release.asset_name);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
// Wall time, because the baseline's work happens in child processes whose CPU time is not this
// process's. Five passes move 1,000 MiB.
BENCHMARK(BM_UpdaterDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlToFileThenSha256sumBaseline(benchmark::State& state) {
  InstallSetup& s = setup();
  const std::string file = (s.folder / "curl.zip").string();
  for (auto _ : state) {
    // `-f` turns an HTTP error into a failing exit, and `--noproxy *` keeps a proxy set in the
    // environment away from the local server. sha256sum runs only once curl has succeeded.
    if (!bench::run_quiet({"curl", "-s", "-f", "--noproxy", "*", "-o", file, s.server.url("/k.zip")}) || !bench::run_quiet({"sha256sum", file})) {
      state.SkipWithError("curl or sha256sum is missing or failed");
      break;
    }
    state.PauseTiming();
    fs::remove(file);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_CurlToFileThenSha256sumBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// An install folder with 50 old items and a staging folder with 50 new ones.
fs::path fresh_swap_folder(std::vector<std::string>& names) {
  // The same path each time, so the leftovers of the last swap or move must go first, whichever
  // benchmark made them.
  const fs::path dir = setup().folder / "swap";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir / ".kelvara-update");
  // The caller reuses one vector for all passes; without this it would grow by 50 names a pass.
  names.clear();
  for (int i = 0; i < kItems; ++i) {
    const std::string name = "item" + std::to_string(100 + i);
    names.push_back(name);
    // The same name on both sides, so each of the 50 new items meets an old one in its way.
    std::ofstream(dir / name) << "old";
    std::ofstream(dir / ".kelvara-update" / name) << "new";
  }
  return dir;
}

void BM_SwapFiftyItems(benchmark::State& state) {
  std::vector<std::string> names;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = fresh_swap_folder(names);
    up::Place place{dir, dir / "kelvara", std::nullopt};
    state.ResumeTiming();
    // A swap uses up the staged items, which is why the folder is rebuilt in each pass while the
    // clock is paused.
    if (auto r = up::swap_staged(place, names, up::Hooks{}, "0.3.59"); !r) state.SkipWithError(r.error().c_str());
  }
}
// The count is fixed because each short swap needs about a hundred files written untimed; a count
// chosen from the timed part alone could make the run very long.
BENCHMARK(BM_SwapFiftyItems)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);

void BM_MvFiftyItemsBaseline(benchmark::State& state) {
  std::vector<std::string> names;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = fresh_swap_folder(names);
    // `-f` keeps mv from asking before it replaces an old item. All 50 sources go to one process,
    // with the target folder as the last argument.
    std::vector<std::string> argv{"mv", "-f"};
    for (const std::string& n : names) argv.push_back((dir / ".kelvara-update" / n).string());
    argv.push_back(dir.string());
    state.ResumeTiming();
    if (!bench::run_quiet(argv)) state.SkipWithError("mv failed");
  }
}
BENCHMARK(BM_MvFiftyItemsBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);

void goals(const bench::Figures& f) {
  bench::within("200 MiB release download, hashed", f.ms("BM_UpdaterDownload"), f.ms("BM_CurlToFileThenSha256sumBaseline"),
                1.2, "curl -o then sha256sum");
  bench::within("swap of 50 top-level items", f.ms("BM_SwapFiftyItems"), f.ms("BM_MvFiftyItemsBaseline"), 2, "mv");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
