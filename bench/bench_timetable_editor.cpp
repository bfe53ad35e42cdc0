// The timetable editor on a generated map of 300 lines, 3,000 trips, 2,000
// stops and 3 Chrono scenarios in the game folder:
// - `timetable` (the date's timetable as the editor shows it) beside
//   `timetable_for_date` alone; goal: within 1.3x;
// - `timetable_save` of one line (into the editor's copy, made before the
//   figures) beside `timetable_for_date` after a content change plus one
//   plain write of a file of the same size; goal: within 1.2x.
// The folders are generated below /tmp and removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game_folder.hpp"
#include "goals.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "ruvo_launcher_api/timetable.hpp"
#include "ruvo_launcher_lib/catalog/lines.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
namespace editor = ruvo_launcher_api::timetable;

constexpr const char* kMap = "maps/Gen/global.cfg";
constexpr const char* kDate = "2024-05-03";

// The one line that both the setup and the save benchmark write, stored as 7.ttl. Its four tours
// each list trips T0 to T9, starting at 300 and rising by 30 to 570.
editor::LineEdit edited_line() {
  editor::LineEdit line{"7", true, 1, {}};
  for (int t = 0; t < 4; ++t) {
    editor::TourEdit tour{std::to_string(t + 1), "G", "", {}};
    for (int k = 0; k < 10; ++k) tour.trips.push_back({"T" + std::to_string(k), 0, 300.0F + 30.0F * static_cast<float>(k)});
    line.tours.push_back(std::move(tour));
  }
  return line;
}

// The order of the constructor matters: the folders and the map exist before the environment
// points at them, and the environment is set before the first save, which depends on it.
struct Setup {
  fs::path base, game, content_folder, map_folder;
  std::size_t line_bytes = 0;

  Setup() {
    char tmpl[] = "/tmp/kelvara-bench-tteditor-XXXXXX";
    base = ::mkdtemp(tmpl);
    game = base / "RUVO 2";
    content_folder = base / "C";
    fs::create_directories(base / "home");
    fs::create_directories(content_folder);
    bench::write_essentials(game);
    content::MapFolder m;
    m.folder = "Gen";
    m.global.name = "Gen";
    map_folder = content::write_map(game, m);
    content::TimetableGeneration g;
    g.lines = 300;
    g.trips = 3000;
    g.stops = 2000;
    g.chrono = 3;
    // Fills the folder that write_map returned, so the map has to be written first.
    content::generate_timetable(map_folder, g);

    ::setenv("HOME", (base / "home").c_str(), 1);
    ::setenv("RUVO_ROOT", game.c_str(), 1);
    ::setenv("RUVO_CONTENT", content_folder.c_str(), 1);
    // The first save registers the roots and makes the editor's copy: not part of the figures.
    (void)editor::save(kMap, {edited_line()}, std::string(kDate));
    std::error_code ec;
    // Measured after the save, which is what creates the file. The baseline then writes as many
    // bytes as a save of this line does.
    line_bytes = static_cast<std::size_t>(fs::file_size(content_folder / "maps" / "Gen" / "TTData" / "7.ttl", ec));
  }
};

Setup& setup() {
  static Setup s;
  // Registers the removal once, and only after s is complete. Exit handlers and destructors run in
  // reverse order, so the folder is removed while s.base is still alive; registering it before s
  // would turn that round.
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

void BM_TimetableForDateBaseline(benchmark::State& state) {
  // Fetched before the loop, so generating the map and the first save are not timed.
  const Setup& s = setup();
  for (auto _ : state) {
    auto data = ruvo_launcher_lib::timetable_for_date(s.map_folder, kDate);
    // A lower bound, because only a load that lost trips has to be caught.
    if (data.trips.size() < 3000) state.SkipWithError("the generated map did not load as built");
    benchmark::DoNotOptimize(data);
  }
}

void BM_Timetable(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    auto answer = editor::load(kMap, std::string(kDate));
    if (!answer) state.SkipWithError("the command failed");
    benchmark::DoNotOptimize(answer);
  }
}

void BM_LoadAndWriteBaseline(benchmark::State& state) {
  const Setup& s = setup();
  // Built once outside the loop; only writing it belongs to the figure.
  const std::string bytes(s.line_bytes, 'x');
  const fs::path file = s.base / "plain.ttl";
  for (auto _ : state) {
    // Timed together with the load, so each iteration reads the date afresh, as the save is
    // compared with a read after a content change.
    ruvo_cfg::content_changed();
    auto data = ruvo_launcher_lib::timetable_for_date(s.map_folder, kDate);
    benchmark::DoNotOptimize(data);
    // The same file is truncated and rewritten each time, so the folder does not grow with the
    // iterations.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure too, since fewer bytes would make the baseline look
    // faster.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      state.SkipWithError("the plain write failed");
    }
    if (fd >= 0) ::close(fd);
  }
}

void BM_TimetableSave(benchmark::State& state) {
  setup();
  // The edit is prepared outside the loop, and every iteration saves the same line again.
  const std::vector<editor::LineEdit> lines{edited_line()};
  for (auto _ : state) {
    auto answer = editor::save(kMap, lines, std::string(kDate));
    // A save can fail in two ways: without an answer, or with an answer whose "error" is not null.
    // Both have to stop a failed save from passing as a fast one.
    if (!answer || !(*answer)["error"].is_null()) state.SkipWithError("the save failed");
    benchmark::DoNotOptimize(answer);
  }
}

// At least two seconds each, so that loads of many milliseconds are averaged over more runs.
BENCHMARK(BM_TimetableForDateBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Timetable)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadAndWriteBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TimetableSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void goals(const bench::Figures& f) {
  // Each command is held against its own baseline. With timetable_for_date at 50 ms, for example,
  // the editor's read may take 65 ms.
  bench::within("timetable editor's read of a date", f.ms("BM_Timetable"), f.ms("BM_TimetableForDateBaseline"), 1.3,
                "timetable_for_date");
  bench::within("timetable editor's save of one line", f.ms("BM_TimetableSave"), f.ms("BM_LoadAndWriteBaseline"), 1.2,
                "a fresh timetable_for_date and one plain write");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
