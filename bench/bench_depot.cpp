// The depot at the size of a very busy player: 5,000 buses with 30 saved
// vehicle variables and 20 runs each (some 40 MB of depot.json).
//
// depot_get through the command API, beside a bare JSON parse of the same
// file (goal: within 2x). One depot_update, beside reading, parsing, dumping,
// writing (flushed to the disk, as every save is) and renaming the same file
// (goal: within 1.5x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "goals.hpp"
#include "ruvo_launcher_api/api.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/player/depot.hpp"
#include "quiet_host.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace depot = ruvo_launcher_lib::depot;

// Builds the depot that the benchmarks here read and rewrite, with each value derived from the
// loop indices or fixed, so figures from different runs compare the same data. DepotHome saves it
// once under a temporary HOME. The two API benchmarks then go through the command API, while the
// two baselines work on the same file directly, and goals() compares each pair.
depot::Depot generated() {
  depot::Depot d;
  d.groups = {"Nord", "Süd", "Betriebshof West"};
  for (int i = 0; i < 5000; ++i) {
    depot::DepotBus b;
    // Hexadecimal of 1700000000 + i, so bus 0 gets "6553f100", the id that BM_DepotUpdate patches.
    b.id = fmt::format("{:x}", 1700000000 + i);
    b.name = fmt::format("Bus {}", i);
    // 40 and 7 share no factor, so the paths repeat only after 280 buses; bus 41 gets Make 1 and
    // model_6.
    b.bus = fmt::format("Vehicles\\Make {}\\model_{}.bus", i % 40, i % 7);
    b.paint = i % 3 == 0 ? "" : "Stadtwerke";
    b.plate = depot::french_plate(static_cast<std::uint64_t>(i));
    b.number = fmt::format("{}", 100 + i);
    b.added = 1700000000 + static_cast<std::uint64_t>(i);
    b.last_used = 1710000000 + static_cast<std::uint64_t>(i);
    b.sessions = 20;
    b.metres = 123456.789 + i;
    b.seconds = 36000.5;
    b.stops = 400;
    b.tickets = 250;
    b.takings = 612.35;
    b.crashes = 1;
    b.fuel_used = 310.25;
    for (int w = 0; w < 30; ++w) {
      b.wear.push_back({fmt::format("wear_variable_{}", w), static_cast<float>(w) * 0.37F + 0.013F});
    }
    for (int r = 0; r < 20; ++r) {
      b.history.push_back(depot::Run{1710000000 + static_cast<std::uint64_t>(r) * 3600, "Grundorf", "12",
                                     fmt::format("{}", r % 5), 6172.8 + r, 1800.25, 20, 12, 0, 15.5});
    }
    // Every fourth bus stays without a group; of the others, bus 5 takes index 2, "Betriebshof
    // West".
    b.group = i % 4 == 0 ? "" : d.groups[static_cast<std::size_t>(i) % 3];
    d.buses.push_back(std::move(b));
  }
  return d;
}

// A HOME of the benchmark's own holding the generated depot, removed at the end.
struct DepotHome {
  fs::path top;
  // HOME must point at the new folder and the data folder be reset before depot::path() is asked,
  // so that the save lands here and not in the user's own depot. The process id keeps concurrent
  // runs apart.
  DepotHome() {
    top = fs::read_symlink("/proc/self/exe").parent_path() / fmt::format("bench-depot-home-{}", ::getpid());
    fs::create_directories(top);
    ::setenv("HOME", top.c_str(), 1);
    ruvo_launcher_lib::reset_data_dir_for_tests();
    if (!depot::save_to(depot::path(), generated())) std::abort();
  }
  ~DepotHome() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(top, ec);
  }
};

// Built on the first call and shared by the benchmarks, which call it before their timed loops so
// that generating the depot is not measured.
DepotHome& depot_home() {
  static DepotHome h;
  return h;
}

// A file that can't be opened gives an empty string, on which json::parse throws.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_Baseline_ReadAndParse(benchmark::State& state) {
  depot_home();
  for (auto _ : state) {
    json parsed = json::parse(file_bytes(depot::path()));
    benchmark::DoNotOptimize(parsed);
  }
}

void BM_DepotGet(benchmark::State& state) {
  depot_home();
  bench::QuietHost host;
  for (auto _ : state) {
    auto answer = ruvo_launcher_api::call("depot_get", json::object(), host);
    if (!answer) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
}

void BM_Baseline_ParseDumpWriteRename(benchmark::State& state) {
  depot_home();
  const fs::path file = depot::path();
  // Beside the target, so the rename stays within one file system and replaces the depot in one
  // step.
  const fs::path temporary = file.string() + ".bench.tmp";
  for (auto _ : state) {
    json parsed = json::parse(file_bytes(file));
    parsed["buses"][0]["name"] = "changed";
    const std::string text = parsed.dump(2);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure too, and the flush comes before the rename.
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("write failed");
    }
    ::close(fd);
    ::rename(temporary.c_str(), file.c_str());
  }
}

void BM_DepotUpdate(benchmark::State& state) {
  depot_home();
  bench::QuietHost host;
  // Numbers the new names, so each iteration's patch differs from the one before.
  int n = 0;
  for (auto _ : state) {
    const json args = {{"id", "6553f100"}, {"patch", {{"name", fmt::format("renamed {}", ++n)}}}};
    auto answer = ruvo_launcher_api::call("depot_update", args, host);
    if (!answer) state.SkipWithError(answer.error().c_str());
  }
}

}  // namespace

BENCHMARK(BM_Baseline_ReadAndParse)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_DepotGet)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Baseline_ParseDumpWriteRename)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_DepotUpdate)->Unit(benchmark::kMillisecond)->MinTime(3);

namespace {

// Figures are looked up by benchmark function name, so renaming one means changing its string
// here. With a 200 ms baseline, depot_get may take 400 ms and depot_update 300 ms.
void goals(const bench::Figures& f) {
  bench::within("depot_get, 5,000 buses", f.ms("BM_DepotGet"), f.ms("BM_Baseline_ReadAndParse"), 2, "a bare read and parse");
  bench::within("depot_update, 5,000 buses", f.ms("BM_DepotUpdate"), f.ms("BM_Baseline_ParseDumpWriteRename"), 1.5,
                "parse, dump, write and rename");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
