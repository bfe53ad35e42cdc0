// Planning a listing of 200,000 files laid out like a big content pack (goal:
// within 3 times a plain sort of the same names), beside that sort in the same
// run. The pack wraps the game's layout in one folder: scenery objects in
// areas, splines, a map with its tiles and Chrono, buses with models, sounds
// and paints, and a few loose files that are left out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "goals.hpp"
#include "ruvo_launcher_lib/install/plan.hpp"

namespace {

namespace install = ruvo_launcher_lib::install;

constexpr std::size_t kEntries = 200000;

const std::vector<install::Entry>& pack() {
  static const std::vector<install::Entry> entries = [] {
    std::vector<install::Entry> out;
    out.reserve(kEntries);
    const auto add = [&](std::string name) {
      const std::size_t i = out.size();
      out.push_back(install::Entry{std::move(name), 1000 + i % 50000, i});
    };
    for (std::size_t i = 0; out.size() < kEntries; ++i) {
      const std::string n = std::to_string(i);
      switch (i % 8) {
        case 0:
        case 1:
        case 2:
          add("Big Pack/Sceneryobjects/Area" + std::to_string(i % 97) + "/obj" + n + "/model/obj" + n + ".o3d");
          break;
        case 3:
          add("Big Pack/Sceneryobjects/Area" + std::to_string(i % 97) + "/obj" + n + "/texture/obj" + n + ".dds");
          break;
        case 4:
          add("Big Pack/Splines/Road" + std::to_string(i % 41) + "/road" + n + ".sli");
          break;
        case 5:
          add("Big Pack/maps/Lakeside/tile_" + std::to_string(i % 200) + "_" + n + ".map");
          break;
        case 6:
          add("Big Pack/Vehicles/Bus" + std::to_string(i % 120) + "/Sound/s" + n + ".wav");
          break;
        default:
          add(i % 1000 == 7 ? "Big Pack/readme" + n + ".txt"
                            : "Big Pack/Vehicles/Bus" + std::to_string(i % 120) + "/Texture/paint" + n + ".dds");
      }
    }
    for (std::size_t b = 0; b < 120; ++b) out[b * 8 + 6].name = "Big Pack/Vehicles/Bus" + std::to_string(b) + "/bus.bus";
    return out;
  }();
  return entries;
}

void BM_PlanContentPack(benchmark::State& state) {
  const auto& entries = pack();
  const install::Installed installed{"/nonexistent-content", std::nullopt};
  for (auto _ : state) {
    install::Plan plan = install::plan(entries, "Big Pack", installed);
    benchmark::DoNotOptimize(plan);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

// The baseline: the same names copied once and sorted.
void BM_SortNames(benchmark::State& state) {
  const auto& entries = pack();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& e : entries) names.push_back(e.name);
    state.ResumeTiming();
    std::sort(names.begin(), names.end());
    benchmark::DoNotOptimize(names);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

}  // namespace

BENCHMARK(BM_PlanContentPack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortNames)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

void goals(const bench::Figures& f) {
  bench::within("install plan of 200,000 files", f.ms("BM_PlanContentPack"), f.ms("BM_SortNames"), 3,
                "a plain sort of the names");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
