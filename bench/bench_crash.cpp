// Crash analysis of a 100 MB engine log (goal: memory bounded by the 64 KiB
// window, not by the log), beside reading the same file's last 64 KiB in the
// same run. Peak memory is measured in a child process per figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "goals.hpp"
#include "ruvo_launcher_lib/drives/crash.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLogBytes = 100U << 20;

// Written beside the benchmark program, in the build folder, and removed at
// exit (the path is never freed, so that it outlives static destruction).
const fs::path* log_path = nullptr;

void remove_log() {
  std::error_code ec;
  fs::remove(*log_path, ec);
}

// A long drive's log: context lines at the start, a session of ordinary
// messages, and a crash with its stack at the end. Written block by block, so
// that the benchmark process itself never holds the whole log.
const fs::path& log_file() {
  if (log_path == nullptr) {
    log_path = new fs::path(fs::read_symlink("/proc/self/exe").parent_path() / "bench_crash-100mb.log");
    std::ofstream out(*log_path, std::ios::binary);
    out << "[00:00:00 INFO kelvara] system: Linux 6.1 x86_64, 16 cores, 32 GiB\n"
        << "[00:00:00 INFO renderer] graphics adapter: Example GPU (driver 1.2.3)\n"
        << "[00:00:01 INFO renderer] opening graphics device: Vulkan 1.3\n"
        << "[00:00:01 INFO kelvara] command line: --root /home/player/Ruvo 2 --map maps/Town/global.cfg\n"
        << "[00:00:02 INFO kelvara] starting the game: maps/Town/global.cfg\n";
    std::string block;
    std::size_t written = 0;
    for (std::size_t i = 0; written < kLogBytes; ++i) {
      block += fmt::format("[01:23:45 INFO traffic] car {} changed lane near stop Hauptbahnhof on line 42, tour 3\n",
                           i % 300);
      if (block.size() >= (1U << 20)) {
        out << block;
        written += block.size();
        block.clear();
      }
    }
    out << "[02:00:00 ERROR kelvara] the game stopped on an error: scripted failure\n"
        << "  at reading Drivers/Max.rdr\n"
        << "   0: kelvara::frame\n";
    std::atexit(remove_log);
  }
  return *log_path;
}

// Peak resident memory of a child that runs `work`, in KiB.
double child_peak_kib(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) < 0) return -1;
  return static_cast<double>(usage.ru_maxrss);
}

void analyse() { benchmark::DoNotOptimize(ruvo_launcher_lib::crash::crash_of(log_file())); }

void read_last_window() {
  const int fd = ::open(log_file().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  std::string buf(ruvo_launcher_lib::crash::kWindowBytes, '\0');
  const off_t from = size > static_cast<off_t>(buf.size()) ? size - static_cast<off_t>(buf.size()) : 0;
  benchmark::DoNotOptimize(::pread(fd, buf.data(), buf.size(), from));
  ::close(fd);
}

void BM_CrashOf100MBLog(benchmark::State& state) {
  if (!ruvo_launcher_lib::crash::crash_of(log_file())) {
    state.SkipWithError("the benchmark log shows no crash");
    return;
  }
  for (auto _ : state) analyse();
  state.counters["peak_rss_KiB"] = child_peak_kib(analyse);
  state.counters["MB"] = static_cast<double>(fs::file_size(log_file())) / 1e6;
}
BENCHMARK(BM_CrashOf100MBLog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Baseline: only the last 64 KiB of the same file, as fast as a read can be.
void BM_ReadLast64KiBBaseline(benchmark::State& state) {
  log_file();
  for (auto _ : state) read_last_window();
  state.counters["peak_rss_KiB"] = child_peak_kib(read_last_window);
}
BENCHMARK(BM_ReadLast64KiBBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The analysis holds its window, not the log: its peak at most 4 MiB above the bare read's.
void goals(const bench::Figures& f) {
  const auto crash = f.counter("BM_CrashOf100MBLog", "peak_rss_KiB");
  const auto read = f.counter("BM_ReadLast64KiBBaseline", "peak_rss_KiB");
  const char* goal_text = "peak memory at most 4 MiB above the bare read's (the log is 100 MB)";
  if (!crash || !read) return bench::goal_unmeasured("crash analysis of a 100 MB log, peak memory", goal_text);
  bench::goal("crash analysis of a 100 MB log, peak memory", fmt::format("{:.0f} KiB", *crash),
              fmt::format("the last 64 KiB read alone: {:.0f} KiB", *read), goal_text, *crash <= *read + 4096);
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
