// The Mods page's status, warm, on the mods-registry benchmark's content
// folder (500 vehicles, 50 maps, 30,000 files, 300 registry records) whose 50
// maps each offer a HOF file, beside `mods::list` alone in the same run.
// Goal: within 1.2 times `mods::list` (the offers come from the cache).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game_folder.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_launcher_lib/seams/install.hpp"
#include "ruvo_testing/content.hpp"

namespace {

namespace fs = std::filesystem;
namespace mods = ruvo_launcher_lib::mods;
namespace content = ruvo_testing::content;

constexpr int kVehicles = 500;
constexpr int kMaps = 50;
constexpr int kFilesPerVehicle = 40;  // 20,000
constexpr int kFilesPerMap = 200;     // 10,000
constexpr int kRecordedVehicles = 250;

void put(const fs::path& p, std::size_t size) { std::ofstream(p, std::ios::binary) << std::string(size, 'x'); }

// The folders, with HOME, RUVO_ROOT and RUVO_CONTENT pointing at them.
const fs::path& content_folder() {
  static const fs::path dir = [] {
    const fs::path top = fs::temp_directory_path() / ("kelvara-bench-mods-status-" + std::to_string(::getpid()));
    const fs::path c = top / "C";
    bench::write_essentials(top / "game");
    fs::create_directories(top / "home");
    ::setenv("HOME", (top / "home").c_str(), 1);
    ::setenv("RUVO_ROOT", (top / "game").c_str(), 1);
    ::setenv("RUVO_CONTENT", c.c_str(), 1);
    mods::Registry registry;
    for (int v = 0; v < kVehicles; ++v) {
      const std::string name = "Bus" + std::to_string(v);
      const fs::path folder = c / "Vehicles" / name;
      fs::create_directories(folder / "Model");
      for (int f = 0; f < kFilesPerVehicle; ++f) put(folder / (f % 2 ? "Model" : ".") / ("f" + std::to_string(f)), 700);
      if (v < kRecordedVehicles) registry.mods.push_back({name, name, {"Vehicles/" + name}, true, 1, 0, mods::Kind::Other, false});
    }
    for (int m = 0; m < kMaps; ++m) {
      const std::string name = "Map" + std::to_string(m);
      const fs::path folder = c / "maps" / name;
      fs::create_directories(folder / "texture");
      for (int f = 0; f < kFilesPerMap; ++f) put(folder / (f % 4 ? "texture" : ".") / ("t" + std::to_string(f)), 1500);
      const std::string depot = "Depot" + std::to_string(m);
      content::write_bytes(folder / "global.cfg", content::global_text({.name = name}));
      content::write_bytes(folder / "ailists.cfg",
                           content::ailists_text({{"City", depot + ".hof", false, {"Vehicles/Bus0/f0"}, {}}}));
      content::write_bytes(folder / (depot + ".hof"), content::hof_text(depot));
      registry.mods.push_back({name, name, {"maps/" + name}, true, 1, 0, mods::Kind::Other, false});
    }
    if (!mods::save(c, registry)) std::abort();
    return c;
  }();
  return dir;
}

void BM_ModsStatusWarm(benchmark::State& state) {
  content_folder();
  auto first = ruvo_launcher_lib::install::mods_status();
  if (!first || (*first)["hof_offers"].size() != kMaps) {
    state.SkipWithError("the maps offer no HOF files");
    return;
  }
  for (auto _ : state) {
    auto status = ruvo_launcher_lib::install::mods_status();
    benchmark::DoNotOptimize(status);
  }
}

// The baseline: the registry's listing alone on the same folder.
void BM_ModsListAlone(benchmark::State& state) {
  const fs::path& c = content_folder();
  for (auto _ : state) {
    auto list = mods::list(c);
    benchmark::DoNotOptimize(list);
  }
}

}  // namespace

BENCHMARK(BM_ModsStatusWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ModsListAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
