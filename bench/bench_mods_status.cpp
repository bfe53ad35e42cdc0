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

#include "goals.hpp"
#include "game_folder.hpp"
#include "mods_content.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_launcher_lib/install/mods_page.hpp"
#include "ruvo_testing/content.hpp"

namespace {

namespace fs = std::filesystem;
namespace mods = ruvo_launcher_lib::mods;
namespace content = ruvo_testing::content;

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
    bench::write_mods_content(c, [](const fs::path& folder, int m) {
      const std::string name = "Map" + std::to_string(m);
      const std::string depot = "Depot" + std::to_string(m);
      content::write_bytes(folder / "global.cfg", content::global_text({.name = name}));
      content::write_bytes(folder / "ailists.cfg",
                           content::ailists_text({{"City", depot + ".hof", false, {"Vehicles/Bus0/f0"}, {}}}));
      content::write_bytes(folder / (depot + ".hof"), content::hof_text(depot));
    });
    return c;
  }();
  return dir;
}

void BM_ModsStatusWarm(benchmark::State& state) {
  content_folder();
  auto first = ruvo_launcher_lib::install::mods_status();
  if (!first || (*first)["hof_offers"].size() != bench::kModsMaps) {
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

namespace {

void goals(const bench::Figures& f) {
  bench::within("Mods page status, warm", f.ms("BM_ModsStatusWarm"), f.ms("BM_ModsListAlone"), 1.2, "mods::list alone");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
