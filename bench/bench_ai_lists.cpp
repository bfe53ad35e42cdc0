// The AI-lists editor:
// - `ai_vehicles` with `refresh` (the vehicle picker's whole scan, in this
//   process) on generated installations of 1,000 and 5,000 bus folders, beside
//   one `cat` process reading the same vehicle files (the floor), in the same
//   run; goal: within 2x of `cat`;
// - `ai_lists` (the editor's view) of a map with 300 AI groups and a timetable
//   of 200 lines, beside the map readers alone that the view calls (the
//   lists of the date, the user edits, the timetable of the date, the car-use
//   files); goal: within 1.3x of the readers.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "child_run.hpp"
#include "goals.hpp"
#include "game_folder.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "ruvo_launcher_lib/base/test_state.hpp"
#include "ruvo_launcher_lib/player/ai_lists.hpp"
#include "ruvo_map/chrono.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/timetable_content.hpp"
#include "ruvo_timetable/car_use.hpp"
#include "ruvo_timetable/timetable.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
namespace ai = ruvo_launcher_lib::ai_lists;

// An installation with generated bus folders and a generated map, removed at exit.
struct Installation {
  fs::path base, home, game, content_folder, map_dir;
  std::vector<std::string> vehicle_files;

  explicit Installation(std::size_t folders) {
    base = fs::temp_directory_path() /
           ("kelvara-bench-ai-" + content::num(std::int64_t{std::random_device{}()}) + "-" +
            content::num(static_cast<std::int64_t>(folders)));
    home = base / "home";
    game = base / "RUVO 2";
    content_folder = base / "C";
    fs::create_directories(home);
    bench::write_essentials(game);
    content::BusGeneration g;
    g.folders = folders;
    for (const fs::path& f : content::generate_bus_folders(game, g).files_read) {
      const std::string ext = f.extension().string();
      if (ext == ".bus" || ext == ".rvh") vehicle_files.push_back(f.string());
    }

    // 300 groups (one in six a depot group) and 200 lines.
    content::MapFolder m;
    m.folder = "Big";
    m.global.name = "Big";
    std::vector<content::AiGroupSpec> groups;
    for (int i = 0; i < 300; ++i) {
      const std::string n = content::num(std::int64_t{i});
      if (i % 6 == 5) {
        groups.push_back({"Depot " + n, "Big", true, {"Vehicles\\Bus 0000\\bus_0.bus", "Vehicles\\Bus 0001\\bus_0.bus"},
                          {"1\tB " + n + "\tRed", "2\tB " + n + "\tBlue\t19800101\t20301231"}});
      } else {
        groups.push_back({"Group " + n, std::nullopt, false,
                          {"Vehicles\\Bus 0000\\bus_0.bus\t2", "Vehicles\\Bus 0001\\bus_1.bus\t1", "Vehicles\\Car\\c.bus\t5"},
                          {}});
      }
    }
    m.ailists = groups;
    map_dir = content::write_map(game, m);
    content::TimetableGeneration tt;
    tt.lines = 200;
    content::generate_timetable(map_dir, tt);
  }
  ~Installation() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }

  // This process's HOME and roots, every memory of the core forgotten.
  void enter() const {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("RUVO_ROOT", game.c_str(), 1);
    ::setenv("RUVO_CONTENT", content_folder.c_str(), 1);
    ruvo_launcher_lib::reset_core_state_for_tests();
  }
};

Installation& installation(std::size_t folders) {
  static std::map<std::size_t, std::unique_ptr<Installation>> made;
  auto& slot = made[folders];
  if (!slot) slot = std::make_unique<Installation>(folders);
  slot->enter();
  return *slot;
}

// `cat` of the files (as few processes as the command line's limit allows), its output thrown away: its wall time.
double cat_seconds(const std::vector<std::string>& files) {
  const bench::ChildRun r = bench::run_cat(files, {});
  return r.code == 0 ? r.seconds : -1;
}

void BM_CatVehicleFilesBaseline(benchmark::State& state) {
  const Installation& at = installation(static_cast<std::size_t>(state.range(0)));
  (void)cat_seconds(at.vehicle_files);  // in the page cache first, as for the scan
  for (auto _ : state) state.SetIterationTime(cat_seconds(at.vehicle_files));
  state.counters["files"] = static_cast<double>(at.vehicle_files.size());
}

void BM_AiVehiclesRefresh(benchmark::State& state) {
  const Installation& at = installation(static_cast<std::size_t>(state.range(0)));
  std::size_t listed = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto list = ai::vehicles(true);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!list) state.SkipWithError("the scan failed");
    listed = list ? list->size() : 0;
  }
  state.counters["vehicles"] = static_cast<double>(listed);
  (void)at;
}

void BM_MapReadersBaseline(benchmark::State& state) {
  const Installation& at = installation(1000);
  namespace map = ruvo_map::ailists;
  for (auto _ : state) {
    const auto chrono = map::active_chrono_dirs(at.map_dir, 19890530);
    benchmark::DoNotOptimize(map::ailists_with_chrono_base(at.map_dir, chrono));
    benchmark::DoNotOptimize(map::AiLists::user_edits(at.map_dir));
    benchmark::DoNotOptimize(
        ruvo_timetable::TimetableData::load_with_chrono(at.map_dir, chrono, map::chrono_deactivated_lines(chrono)));
    benchmark::DoNotOptimize(ruvo_timetable::CarUse::load_dir(at.map_dir));
  }
}

void BM_AiListsView(benchmark::State& state) {
  (void)installation(1000);
  std::size_t groups = 0, lines = 0;
  for (auto _ : state) {
    auto view = ai::view("maps\\Big\\global.cfg", "");
    if (!view) {
      state.SkipWithError("the view failed");
      break;
    }
    groups = (*view)["groups"].size();
    lines = (*view)["lines"].size();
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["lines"] = static_cast<double>(lines);
}

BENCHMARK(BM_CatVehicleFilesBaseline)->Arg(1000)->Arg(5000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiVehiclesRefresh)->Arg(1000)->Arg(5000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapReadersBaseline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AiListsView)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void goals(const bench::Figures& f) {
  for (const char* n : {"1000", "5000"}) {
    bench::within(std::string("ai_vehicles with refresh, ") + n + " bus folders",
                  f.ms(std::string("BM_AiVehiclesRefresh/") + n), f.ms(std::string("BM_CatVehicleFilesBaseline/") + n), 2,
                  "cat of the vehicle files");
  }
  bench::within("ai_lists view, 300 groups", f.ms("BM_AiListsView"), f.ms("BM_MapReadersBaseline"), 1.3,
                "the map readers alone");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
