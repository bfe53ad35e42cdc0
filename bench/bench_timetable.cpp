// A map's timetable for a date (3,000 trips, 300 lines, 2,000 stops, three
// Chrono overlays) read cold (first load after content_changed) and warm,
// beside `cat` of the same files and a bare read, decode and split of them in
// the same run. Goal: warm within 1.5x of the bare read, cold within 2x.
// The same map with a transport folder (100 routes of 5 services, about 14,000
// generated tours) read warm beside it. Goal: the transport step adds at most
// half of the warm load without it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_timetable/timetable.hpp"
#include "goals.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ruvo_timetable::TimetableData;

constexpr int kTrips = 3000;
constexpr int kLines = 300;
constexpr int kStops = 2000;
constexpr int kChrono = 3;

struct BenchMap {
  fs::path base;
  fs::path map;
  // In the order the scenarios are passed to the load.
  std::vector<fs::path> chrono;
  std::vector<fs::path> files;  // every file the load reads
};

// Every file of the bench map goes through here, which is what makes the baselines read the same
// set as the load. Writing a path twice would list it twice and make the baselines read it twice.
void write(BenchMap& m, const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  m.files.push_back(path);
}

std::string n(long long v) { return std::to_string(v); }

// The 15 stations are consecutive stop ids that wrap at the end of the stop list. Trip 285 starts
// at 285 * 7 = 1995, so it runs 2995 to 2999 and then 1000 to 1009. All of them exist in the map's
// Busstops.cfg.
std::string trip_file(int i, const char* terminus) {
  std::string s = "[trip]\r\n\r\n" + std::string(terminus) + "\r\n" + n(i % kLines) + "\r\n\r\n";
  for (int k = 0; k < 15; ++k) s += "[station_typ2]\r\n" + n(1000 + (i * 7 + k) % kStops) + "\r\n\r\n";
  s += "[profile]\r\nNormal\r\n35.000\r\n\r\n";
  // One entry for each of the 15 stations, with values rising from 0.500 to 28.500.
  for (int k = 0; k < 15; ++k) s += "[profile_man_dep_time]\r\n" + n(k) + "\r\n" + n(k * 2) + ".500\r\n";
  return s;
}

std::string line_file(int l) {
  std::string s = "[priority]\r\n1\r\n";
  for (int tour = 0; tour < 2; ++tour) {
    s += "------------------------------------\r\n\r\n[newtour]\r\n" + n(tour + 1) + "\r\nAI_Bus\r\n\r\n\r\n";
    for (int k = 0; k < kTrips / kLines / 2; ++k) {
      const int trip = l * (kTrips / kLines) + tour * (kTrips / kLines / 2) + k;
      // The start time is 300 plus the trip number, wrapping every 900 trips: trip 75 starts at
      // 375.000 and trip 900 at 300.000 again.
      s += "  Dep.: 6:0:0\r\n[addtrip]\r\nTrip" + n(trip) + "\r\n1\r\n" + n(300 + trip % 900) + ".000\r\n\r\n";
    }
  }
  return s;
}

// Stop i has the object id 1000 + i, the number that trips, links and the transport stations use,
// and the name "Haltestelle i", which the stations use as well.
std::string stops_file(int first, int count) {
  std::string s;
  for (int i = first; i < first + count; ++i) {
    s += "[busstop]\r\nHaltestelle " + n(i) + "\r\n" + n(i % 4) + "\r\n" + n(1000 + i) + "\r\n1.5\r\n2.5\r\n0\r\n\r\n";
  }
  return s;
}

std::string links_file(int first, int count) {
  std::string s;
  // Link i joins stop i to the next one. The modulo closes the ring: link 1999 goes from 2999 back
  // to 1000.
  for (int i = first; i < first + count; ++i) {
    s += "[StnLink]\r\n" + n(200 + i % 300) + "\r\n" + n(1000 + i) + "\r\n" + n(1000 + (i + 1) % kStops) +
         "\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";
    for (int e = 0; e < 2; ++e) s += "[StnLink_entry]\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";
  }
  return s;
}

// Built on the first call, before that benchmark's loop, and shared by all the others. It also
// registers the content roots for the whole process, so it has to run before any load.
const BenchMap& bench_map() {
  static const BenchMap map = [] {
    BenchMap m;
    // An array rather than a literal pointer, because mkdtemp writes the final name over the X
    // characters.
    char tmpl[] = "/tmp/kelvara-bench-timetable-XXXXXX";
    m.base = ::mkdtemp(tmpl);
    std::atexit([] { std::error_code ec; fs::remove_all(bench_map().base, ec); });
    m.map = m.base / "orig/maps/Bench";
    const fs::path tt = m.map / "TTData";
    // The file names match the Trip names that line_file writes into its tours.
    for (int i = 0; i < kTrips; ++i) write(m, tt / ("Trip" + n(i) + ".ttp"), trip_file(i, "Markt"));
    for (int l = 0; l < kLines; ++l) write(m, tt / ("Line" + n(l) + ".ttl"), line_file(l));
    for (int t = 0; t < 30; ++t) {
      std::string s;
      for (int e = 0; e < 40; ++e) s += "[track_entry]\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n" + n(e) + "\r\n";
      write(m, tt / ("Track" + n(t) + ".ttr"), s);
    }
    write(m, tt / "Busstops.cfg", stops_file(0, kStops));
    write(m, tt / "StnLinks.cfg", links_file(0, kStops));
    for (int c = 0; c < kChrono; ++c) {
      const fs::path scenario = m.map / "Chrono" / ("Scenario" + n(c));
      m.chrono.push_back(scenario);
      const fs::path ctt = scenario / "TTData";
      for (int i = 0; i < 100; ++i) {
        // Each scenario replaces its own hundred trips (scenario 1 has 100 to 199) with another
        // terminus. The lower-case "trip" differs from the map's "Trip" on purpose of the data:
        // check_loaded still expects 3,000 trips, so both names have to count as one.
        write(m, ctt / ("trip" + n(c * 100 + i) + ".ttp"), trip_file(c * 100 + i, "Umleitung"));
      }
      for (int l = 0; l < 10; ++l) write(m, ctt / ("Line" + n(c * 10 + l) + ".ttl"), line_file(c * 10 + l));
      // Scenario 0 covers stops 1975 to 2024, repeating 25 of the map and adding 25. Scenarios 1
      // and 2 start at 2025 and 2075 and only add.
      write(m, ctt / "Busstops.cfg", stops_file(kStops + c * 50 - 25, 50));
      write(m, ctt / "StnLinks.cfg", links_file(c * 50, 50));
    }
    fs::create_directories(m.base / "content");
    // Both folders lie below base, and the generated map is in the second root; the first stays
    // empty.
    ruvo_cfg::add_content_root(m.base / "content");
    ruvo_cfg::add_content_root(m.base / "orig");
    return m;
  }();
  return map;
}

// The overlays replace trips and lines without adding any, so the counts must equal those of the
// map alone. A missing overlay would therefore not show here.
void check_loaded(benchmark::State& state, const TimetableData& data) {
  if (data.trips.size() != kTrips || data.lines.size() != kLines || !data.errors.empty()) {
    state.SkipWithError("the generated map did not load as built");
  }
}

void BM_LoadWithChronoCold(benchmark::State& state) {
  const BenchMap& m = bench_map();
  for (auto _ : state) {
    // Inside the loop, so that every iteration is a first load and not just the first one. The
    // loop does not empty the system's page cache, so cold does not mean read from disk.
    ruvo_cfg::content_changed();
    TimetableData data = TimetableData::load_with_chrono(m.map, m.chrono, {});
    check_loaded(state, data);
    benchmark::DoNotOptimize(data);
  }
  // 3,332 files of the map and 112 for each of the three scenarios: 3,668.
  state.counters["files"] = static_cast<double>(m.files.size());
}

void BM_LoadWithChronoWarm(benchmark::State& state) {
  const BenchMap& m = bench_map();
  (void)TimetableData::load_with_chrono(m.map, m.chrono, {});
  // The untimed load above has already filled what a repeated load can reuse, so the first
  // iteration is as warm as the rest.
  for (auto _ : state) {
    TimetableData data = TimetableData::load_with_chrono(m.map, m.chrono, {});
    check_loaded(state, data);
    benchmark::DoNotOptimize(data);
  }
  state.counters["files"] = static_cast<double>(m.files.size());
}

// Baseline: the system's cat copying every file to /dev/null, started once.
void BM_CatBaseline(benchmark::State& state) {
  const BenchMap& m = bench_map();
  std::vector<std::string> args = {"cat"};
  for (const fs::path& f : m.files) args.push_back(f.string());
  // argv points into the strings of args, so it is filled only once args is complete; a later
  // push_back could move them. posix_spawnp needs the closing null pointer. All paths go on one
  // command line, so the map's file count is bounded by the system's argument limit.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's standard output to /dev/null and leaves the benchmark's own output alone.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) state.SkipWithError("no cat");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
}

// Baseline: each file read whole, decoded and split into lines, nothing parsed.
void BM_BareReadDecodeSplit(benchmark::State& state) {
  const BenchMap& m = bench_map();
  for (auto _ : state) {
    std::size_t lines = 0;
    for (const fs::path& f : m.files) {
      const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
      std::string bytes;
      // A file below 64 KiB takes two reads, one for its bytes and one that returns 0 at the end.
      char buf[65536];
      ssize_t got = 0;
      while ((got = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(got));
      ::close(fd);
      lines += ruvo_cfg::split_lines(ruvo_cfg::decode_text(bytes)).size();
    }
    benchmark::DoNotOptimize(lines);
  }
}

// The same through the layered file access (CfgFile::read), which every game
// file reader goes through: the floor of any loader of these files.
void BM_LayeredReadDecodeSplit(benchmark::State& state) {
  const BenchMap& m = bench_map();
  for (auto _ : state) {
    std::size_t lines = 0;
    // Dereferenced without a check, which relies on bench_map having written every path in this
    // run.
    for (const fs::path& f : m.files) lines += ruvo_cfg::CfgFile::read(f)->lines.size();
    benchmark::DoNotOptimize(lines);
  }
}

// The bench map again, with the map's own transport documents beside its
// TTData (the same folder, linked).
constexpr int kRoutes = 100;
// The services' start and end times are written as 06:0 and 19:0 followed by the service number,
// so this must not exceed 10.
constexpr int kServices = 5;
// Three segments of three steps each need 3 * 3 + 1 = 10 stations, so a route never runs into the
// next route's stations.
constexpr int kStationsPerRoute = 10;

std::string transport_stations() {
  std::string s;
  for (int i = 0; i < kRoutes * kStationsPerRoute; ++i) {
    // Half are found through their object number, half by the bus stop's name.
    s += "[station]\nid st" + n(i) + "\nname Haltestelle " + n(i) + "\npos " + n(i * 10) + " " + n(i * 7) + " 0\n";
    // Station 7 gets object 1007, the id of the stop "Haltestelle 7". The highest station is 999,
    // so each one has its stop among the 2,000.
    if (i % 2) s += "object " + n(1000 + i) + "\n";
    s += "[platform]\nid 1\nlength 40\n";
  }
  return s;
}

// The ten ids D0 to D9 are the ones transport_routes picks with r % 10.
std::string transport_depots() {
  std::string s;
  for (int d = 0; d < 10; ++d) s += "[depot]\nid D" + n(d) + "\nmodes bus\ngate 1 2 3\nai_group Depot " + n(d) + "\n";
  return s;
}

std::string transport_routes() {
  std::string s;
  for (int r = 0; r < kRoutes; ++r) {
    const int base = r * kStationsPerRoute;
    s += "[route]\nid T" + n(r) + "\nmode bus\ncolour 200 30 30\n";
    for (int k = 0; k < 3; ++k) {
      // Each segment starts where the one before ended. In route 2, segment 0 runs st20 to st23
      // and segment 1 runs st23 to st26.
      const int first = base + 3 * k;
      s += "[segment]\nid s" + n(k) + "\nfrom st" + n(first) + "\nvia st" + n(first + 1) + ", st" + n(first + 2) +
           "\nto st" + n(first + 3) + "\nspeed 50 km/h\ndwell 20 s\n";
    }
    for (int j = 0; j < kServices; ++j) {
      // 14 departures each way: 28 tours per service.
      s += "[service]\nid S" + n(j) + "\nsegments s0 s1 s2\nheadway 60 min\nfrom 06:0" + n(j) + "\nto 19:0" + n(j) +
           "\ndays Mo-Fr\n";
      // Only the first service of a route names a depot, so the data holds services with and
      // without one.
      if (j == 0) s += "depot D" + n(r % 10) + "\n";
    }
  }
  return s;
}

// The folder lies beside Bench, hence below the same content root. Its TTData is a link to the
// same files, so the two warm loads differ by the transport documents alone.
const fs::path& transport_map() {
  static const fs::path map = [] {
    const BenchMap& m = bench_map();
    const fs::path with = m.map.parent_path() / "BenchTransport";
    fs::create_directories(with / "transport");
    fs::create_directory_symlink(m.map / "TTData", with / "TTData");
    // Written directly and not through write, so these documents stay out of the file list that
    // the baselines read.
    std::ofstream(with / "transport/stations.cfg", std::ios::binary) << transport_stations();
    std::ofstream(with / "transport/depots.cfg", std::ios::binary) << transport_depots();
    std::ofstream(with / "transport/routes.cfg", std::ios::binary) << transport_routes();
    return with;
  }();
  return map;
}

void BM_LoadWithChronoWarmTransport(benchmark::State& state) {
  const BenchMap& m = bench_map();
  const fs::path& map = transport_map();
  // The step's two log lines go nowhere here (the launcher appends them to its log).
  ruvo_cfg::log::set_sink([](ruvo_cfg::log::Level, std::string_view, std::string_view) {});
  (void)TimetableData::load_with_chrono(map, m.chrono, {});
  std::size_t tours = 0;
  for (auto _ : state) {
    TimetableData data = TimetableData::load_with_chrono(map, m.chrono, {});
    // Reset in each iteration, so the counter shows the tours of one load and not a running sum.
    // The 300 lines of the map account for 600 of them.
    tours = 0;
    for (const auto& line : data.lines) tours += line.tours.size();
    // Every route has to appear as a line of its own, giving 300 + 100 = 400.
    if (data.lines.size() != kLines + kRoutes || data.transit_trips.empty()) {
      state.SkipWithError("the transport routes were not merged");
    }
    benchmark::DoNotOptimize(data);
  }
  state.counters["tours"] = static_cast<double>(tours);
}

BENCHMARK(BM_CatBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadDecodeSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayeredReadDecodeSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithChronoWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithChronoWarmTransport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithChronoCold)->Unit(benchmark::kMillisecond);

void goals(const bench::Figures& f) {
  const auto bare = f.ms("BM_BareReadDecodeSplit");
  const auto warm = f.ms("BM_LoadWithChronoWarm");
  bench::within("timetable of a date, 3,000 trips, warm", warm, bare, 1.5, "bare read, decode and split");
  bench::within("timetable of a date, 3,000 trips, cold", f.ms("BM_LoadWithChronoCold"), bare, 2,
                "bare read, decode and split");
  // The transport step adds at most half of the warm load without it.
  bench::within("the same with 100 transport routes, warm", f.ms("BM_LoadWithChronoWarmTransport"), warm, 1.5,
                "the warm load without them");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
