// The player's own records at the size of a very busy player.
//
// `profile` of a driver with 5,000 drive-history records among 10,000, beside
// reading and parsing the same 10,000 files in a bare loop (goal: within 1.5x).
// `saved_situations` of a map with 500 save slots of 4 MiB each, beside the
// first 8,192 bytes of each slot read in a bare loop and beside one
// `head -q -c 8192` over all of them (goal: within 2x).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "goals.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "ruvo_launcher_api/api.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "quiet_host.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Writes `bytes` and, when `size` is larger, stretches the file to `size` with ftruncate, which
// leaves a hole instead of stored data. A `size` of 0, or one no larger than `bytes`, leaves the
// file as written. Any failure aborts, so no figure is taken from a half-built tree.
void put(const fs::path& path, std::string_view bytes, std::uint64_t size = 0) {
  fs::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  if (size > bytes.size() && ::ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
  ::close(fd);
}

// read() may hand back less than asked, so it is repeated until `limit`, the end of the file or an
// error. The result is cut to what arrived: a file shorter than `limit` comes back whole, one that
// can't be opened comes back empty.
std::string read_up_to(const fs::path& path, std::size_t limit) {
  std::string bytes(limit, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::size_t done = 0;
  while (done < limit) {
    const ssize_t n = ::read(fd, bytes.data() + done, limit - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

constexpr const char* kMap = "maps\\Grundorf\\grundorf.map";

// A HOME, a game folder and a content folder of the benchmark's own, removed at the end.
struct PlayerHome {
  fs::path top, sessions, saves;
  PlayerHome() {
    // The process id keeps two runs started from the same build folder apart.
    top = fs::read_symlink("/proc/self/exe").parent_path() / fmt::format("bench-profiles-{}", ::getpid());
    const fs::path game = top / "RUVO 2";
    const fs::path content = top / "content";
    ::setenv("HOME", (top / "home").c_str(), 1);
    ::setenv("RUVO_ROOT", game.c_str(), 1);
    ::setenv("RUVO_CONTENT", content.c_str(), 1);
    // Comes after HOME is set and before data_dir() is asked for below, so the sessions folder is
    // found under the benchmark's own HOME.
    ruvo_launcher_lib::reset_data_dir_for_tests();
    for (const std::string_view essential : ruvo_cfg::install_search::kEssentials) {
      // A dot in the name is taken to mean a file; an essential without one is made as a folder.
      const bool file = essential.find('.') != std::string_view::npos;
      if (file) put(game / essential, "x");
      else fs::create_directories(game / essential);
    }
    fs::create_directories(game / "Drivers");
    sessions = ruvo_launcher_lib::data_dir() / "sessions";
    for (int i = 0; i < 10000; ++i) {
      // Even numbers go to Eva, which gives her exactly 5,000 of the 10,000 records. Odd ones are
      // shared by 25 other drivers, "Driver 1", "Driver 3" up to "Driver 49", since i % 50 is odd
      // there.
      const std::string driver = i % 2 == 0 ? "Eva" : fmt::format("Driver {}", i % 50);
      put(sessions / fmt::format("{}-{}.json", 1700000000 + i, i),
          fmt::format(R"({{"time":{},"driver":"{}","map":"maps\\Grundorf\\grundorf.map","bus":"Vehicles\\B\\b.bus",)"
                      R"("line":"12","tour":"3","seconds":{},"metres":{}.5,"stops":20,"early":2,"late":3,)"
                      R"("tickets":15,"cash":22.5,"crashes":0,"hurt":0,"jolts":4,"driving":91.5,"comfort":80,)"
                      R"("ticketing":100}})",
                      1700000000 + i, driver, 1800 + i % 60, 12000 + i));
    }
    saves = content / "maps" / "Grundorf" / "Saves";
    for (int i = 0; i < 500; ++i) {
      std::string head = fmt::format("[name]\r\nSlot {}\r\n\r\n[map]\r\nmaps\\Grundorf\\grundorf.map\r\n", i);
      // Pads the text with spaces to exactly 8,192 bytes, the length the baselines read. The text
      // before it must stay shorter than that, because the subtraction is unsigned.
      head.append(8192 - head.size(), ' ');
      // 4 << 20 is 4,194,304 bytes. Only the head is really written, so 500 slots hold about 4 MB
      // of data while showing 2,000 MiB in size.
      put(saves / fmt::format("slot{:03}.rsn", i), head, std::uint64_t{4} << 20);  // sparse beyond the head
    }
  }
  ~PlayerHome() {
    std::error_code ec;
    // The error_code form does not throw for a file system error, which matters inside a
    // destructor.
    fs::remove_all(top, ec);
  }
};

PlayerHome& player_home() {
  // Built by the first benchmark that asks and shared by the later ones; removed at normal program
  // exit.
  static PlayerHome h;
  return h;
}

void BM_Baseline_ReadAndParseRecords(benchmark::State& state) {
  const fs::path folder = player_home().sessions;
  for (auto _ : state) {
    double metres = 0;
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      // With exceptions turned off, a malformed record becomes a discarded value, which
      // is_object() then turns away.
      const json record = json::parse(read_up_to(entry.path(), 1 << 20), nullptr, false);
      if (record.is_object() && record.value("driver", "") == "Eva") {
        metres += record.value("metres", 0.0);
        ++kept;
      }
    }
    benchmark::DoNotOptimize(metres);
    if (kept != 5000) state.SkipWithError("not 5,000 records");
  }
}

void BM_Profile(benchmark::State& state) {
  // Called ahead of the loop so that building 10,500 files is not timed.
  player_home();
  bench::QuietHost host;
  for (auto _ : state) {
    auto answer = ruvo_launcher_api::call("profile", {{"name", "Eva"}}, host);
    // The error is checked first, as the answer may only be indexed when there is one. Eva has
    // 5,000 records, but the list is expected to hold 40.
    if (!answer) state.SkipWithError(answer.error().c_str());
    else if ((*answer)["sessions"].size() != 40) state.SkipWithError("not 40 drives listed");
    benchmark::DoNotOptimize(answer);
  }
}

void BM_Baseline_HeadOfEachSlot(benchmark::State& state) {
  const fs::path folder = player_home().saves;
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) bytes += read_up_to(entry.path(), 8192).size();
    if (bytes != 500 * 8192) state.SkipWithError("short heads");
  }
}

void BM_Baseline_HeadCommand(benchmark::State& state) {
  // The quotes cover only the folder; the pattern stays outside them so that the shell expands it.
  // The time measured includes starting that shell.
  const std::string command = fmt::format("head -q -c 8192 '{}'/*.rsn >/dev/null", player_home().saves.string());
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("head failed");
  }
}

void BM_SavedSituations(benchmark::State& state) {
  player_home();
  bench::QuietHost host;
  for (auto _ : state) {
    auto answer = ruvo_launcher_api::call("saved_situations", {{"map", kMap}}, host);
    if (!answer || answer->size() != 500) state.SkipWithError("not 500 slots");
    benchmark::DoNotOptimize(answer);
  }
}

}  // namespace

BENCHMARK(BM_Baseline_ReadAndParseRecords)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Profile)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Baseline_HeadOfEachSlot)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Baseline_HeadCommand)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SavedSituations)->Unit(benchmark::kMillisecond)->MinTime(3);

namespace {

void goals(const bench::Figures& f) {
  // The names given to ms() are those of the benchmark functions above, so renaming a function
  // means changing it here too. The limits are factors: a baseline of 100 ms allows 150 ms here
  // and 200 ms for the saved situations.
  bench::within("driver profile with 5,000 runs", f.ms("BM_Profile"), f.ms("BM_Baseline_ReadAndParseRecords"), 1.5,
                "reading and parsing the records");
  bench::within("saved situations, 500 slots", f.ms("BM_SavedSituations"), f.ms("BM_Baseline_HeadCommand"), 2,
                "head -q -c 8192");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
