// The drive page's listings:
// - `list_lines` for a generated map of 5,000 trips, 1,000 tours, 300 lines,
//   2,000 stops and 3 Chrono scenarios, beside `load_with_chrono` of the same
//   map alone (goal: the listing adds at most half the load's time, so at
//   most 1.5 times the load);
// - the IBIS data of a 40-stop trip on a HOF of 500 routes of 40 stops, all
//   towards one terminus so that every route is compared stop by stop: the
//   route matching alone (`trip_terminus`) and the whole `ibis_info` (which
//   also reads the HOF), beside the same matching table (the longest common
//   subsequence of each route's stops and the trip's) filled by plain string
//   equality (goal: the matching within 4 times that).
// Both folders are generated below /tmp and removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "goals.hpp"
#include "game_folder.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_launcher_lib/catalog/ibis.hpp"
#include "ruvo_launcher_lib/catalog/lines.hpp"
#include "ruvo_map/chrono.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/timetable_content.hpp"
#include "ruvo_timetable/timetable.hpp"
#include "ruvo_vehicle/hof.hpp"
#include "ruvo_vehicle/hof_match.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;

constexpr std::int32_t kDate = 20240503;
constexpr const char* kDateText = "2024-05-03";

struct Setup {
  fs::path base, game, content_folder, map_folder;
  content::HofSpec hof_spec;
  ruvo_vehicle::hof::Hof hof;
  std::vector<std::string> trip_stops;
  std::vector<std::string> large_trip_stops;

  Setup() {
    char tmpl[] = "/tmp/kelvara-bench-lines-XXXXXX";
    base = ::mkdtemp(tmpl);
    game = base / "RUVO 2";
    content_folder = base / "C";
    fs::create_directories(base / "home");
    bench::write_essentials(game);
    content::MapFolder m;
    m.folder = "Gen";
    m.global.name = "Gen";
    map_folder = content::write_map(content_folder, m);
    content::generate_timetable(map_folder, {});

    hof_spec = content::generated_hof(500, 40, 1, 3);
    content::write_hof(content_folder / "Vehicles" / "Bus" / "gen.hof", hof_spec);
    content::write_bytes(content_folder / "Vehicles" / "Bus" / "bus.bus", "[friendlyname]\r\nBus\r\n");
    auto loaded = ruvo_vehicle::hof::Hof::load(content_folder / "Vehicles" / "Bus" / "gen.hof");
    if (loaded) hof = std::move(*loaded);
    trip_stops = hof_spec.trips[250].stops;
    // The bad-input case: 2,000 routes of 200 stops, one terminus.
    const content::HofSpec large = content::generated_hof(2000, 200, 1, 5);
    content::write_hof(content_folder / "Vehicles" / "Bus" / "large.hof", large);
    large_trip_stops.assign(large.trips[1234].stops.begin(), large.trips[1234].stops.begin() + 40);

    ::setenv("HOME", (base / "home").c_str(), 1);
    ::setenv("RUVO_ROOT", game.c_str(), 1);
    ::setenv("RUVO_CONTENT", content_folder.c_str(), 1);
    // The first listing registers the content roots and fills the disk cache:
    // neither belongs to the figures.
    (void)ruvo_launcher_lib::list_lines("maps/Gen/global.cfg", kDateText);
  }
};

Setup& setup() {
  static Setup s;
  static const bool cleaned = [] {
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(setup().base, ec);
    });
    return true;
  }();
  (void)cleaned;
  return s;
}

void BM_LoadWithChronoBaseline(benchmark::State& state) {
  const Setup& s = setup();
  for (auto _ : state) {
    ruvo_cfg::content_changed();
    const auto chrono = ruvo_map::ailists::active_chrono_dirs(s.map_folder, kDate);
    auto data = ruvo_timetable::TimetableData::load_with_chrono(s.map_folder, chrono,
                                                                ruvo_map::ailists::chrono_deactivated_lines(chrono));
    if (data.trips.size() < 5000) state.SkipWithError("the generated map did not load as built");
    benchmark::DoNotOptimize(data);
  }
}

void BM_ListLines(benchmark::State& state) {
  setup();
  std::size_t tours = 0;
  for (auto _ : state) {
    ruvo_cfg::content_changed();
    auto lines = ruvo_launcher_lib::list_lines("maps/Gen/global.cfg", kDateText);
    if (!lines) {
      state.SkipWithError("the listing failed");
      break;
    }
    tours = 0;
    for (const auto& l : *lines) tours += l.tours.size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["tours"] = static_cast<double>(tours);
}

// The table the matching fills for each route (the longest common
// subsequence of its stops and the trip's, one row at a time), by plain
// string equality instead of stop identities.
void BM_StopTableBaseline(benchmark::State& state) {
  const Setup& s = setup();
  std::vector<std::size_t> row;
  for (auto _ : state) {
    std::size_t best = 0;
    for (const auto& route : s.hof.trip_stops) {
      row.assign(route.size() + 1, 0);
      for (const std::string& stop : s.trip_stops) {
        std::size_t diagonal = 0;
        for (std::size_t i = 1; i <= route.size(); ++i) {
          const std::size_t above = row[i];
          row[i] = route[i - 1] == stop ? diagonal + 1 : std::max(row[i], row[i - 1]);
          diagonal = above;
        }
      }
      best = std::max(best, row.back());
    }
    benchmark::DoNotOptimize(best);
  }
}

void BM_TripTerminus(benchmark::State& state) {
  const Setup& s = setup();
  for (auto _ : state) {
    auto fit = ruvo_vehicle::hof::trip_terminus(s.hof, "100", "Terminus 1", s.trip_stops);
    if (!fit || !fit->route) state.SkipWithError("no route found");
    benchmark::DoNotOptimize(fit);
  }
}

void BM_IbisInfo(benchmark::State& state) {
  const Setup& s = setup();
  for (auto _ : state) {
    auto info = ruvo_launcher_lib::ibis_info("Vehicles/Bus/bus.bus", "gen", "100", "Terminus 1", s.trip_stops);
    if (!info || !info->trip_route) state.SkipWithError("no trip route");
    benchmark::DoNotOptimize(info);
  }
}

// Not a goal of its own: a HOF of 2,000 routes of 200 stops ends in well under a second.
void BM_IbisInfoLargeHof(benchmark::State& state) {
  const Setup& s = setup();
  for (auto _ : state) {
    auto info = ruvo_launcher_lib::ibis_info("Vehicles/Bus/bus.bus", "large", "100", "Terminus 1", s.large_trip_stops);
    if (!info || !info->trip_route) state.SkipWithError("no trip route");
    benchmark::DoNotOptimize(info);
  }
}

BENCHMARK(BM_LoadWithChronoBaseline)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ListLines)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_StopTableBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TripTerminus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IbisInfo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IbisInfoLargeHof)->Unit(benchmark::kMillisecond);

void goals(const bench::Figures& f) {
  bench::within("list_lines, 5,000 trips and 3 Chrono scenarios", f.ms("BM_ListLines"), f.ms("BM_LoadWithChronoBaseline"),
                1.5, "load_with_chrono alone");
  bench::within("trip terminus matching, 500 routes of 40 stops", f.ms("BM_TripTerminus"), f.ms("BM_StopTableBaseline"), 4,
                "the same table by string equality");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
