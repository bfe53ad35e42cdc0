// The Mods page's listing of a generated content folder (500 vehicles, 50
// maps, 30,000 files, 300 registry records), beside `du -s` of the same folder
// in the same run. Goal: within 1.5 times the time of `du -s`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "goals.hpp"
#include "mods_content.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace mods = ruvo_launcher_lib::mods;

const fs::path& content() {
  static const fs::path dir = [] {
    const fs::path c = fs::temp_directory_path() / ("kelvara-bench-mods-" + std::to_string(::getpid()));
    bench::write_mods_content(c);
    return c;
  }();
  return dir;
}

void BM_ModsList(benchmark::State& state) {
  const fs::path& c = content();
  for (auto _ : state) {
    auto list = mods::list(c);
    if (list.size() != 550) state.SkipWithError("unexpected listing");
    benchmark::DoNotOptimize(list);
  }
}

// The baseline: du measuring the same folder.
void BM_DuOfTheSameFolder(benchmark::State& state) {
  const fs::path& c = content();
  for (auto _ : state) {
    std::string folder = c.string();
    char du[] = "du";
    char s[] = "-s";
    char* argv[] = {du, s, folder.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "du", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
      state.SkipWithError("du cannot be started");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

}  // namespace

BENCHMARK(BM_ModsList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuOfTheSameFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

void goals(const bench::Figures& f) {
  bench::within("Mods page listing, 30,000 files", f.ms("BM_ModsList"), f.ms("BM_DuOfTheSameFolder"), 1.5, "du -s");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
