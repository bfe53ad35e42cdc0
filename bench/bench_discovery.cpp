// Reading an environment flag after its first read, beside a bare getenv() of
// the same variable; and the last-resort search for the original installation
// through a home folder of 4000 first-level folders (none holding the game),
// beside one listing of those folders with a stat of each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_cfg/install_search.hpp"

namespace {

namespace fs = std::filesystem;

// A home folder whose Desktop holds 4000 folders with a few entries each.
struct Home {
  fs::path top;

  Home() {
    top = fs::read_symlink("/proc/self/exe").parent_path() / fmt::format("bench-discovery-home-{}", ::getpid());
    ::setenv("HOME", top.c_str(), 1);
    ::unsetenv("USERPROFILE");
    for (int i = 0; i < 4000; ++i) {
      const fs::path folder = top / "Desktop" / fmt::format("project {}", i);
      fs::create_directories(folder / "src");
      fs::create_directories(folder / "docs");
    }
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(top, ec);
  }
};

Home& home() {
  static Home h;
  return h;
}

void BM_GetenvBaseline(benchmark::State& state) {
  ::setenv("RUVO_CONTENT", "/srv/kelvara/content", 1);
  for (auto _ : state) benchmark::DoNotOptimize(std::getenv("RUVO_CONTENT"));
}

void BM_FlagRead(benchmark::State& state) {
  ::setenv("RUVO_CONTENT", "/srv/kelvara/content", 1);
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_cfg::flags::RUVO_CONTENT.os());
}

void BM_ListAndStatBaseline(benchmark::State& state) {
  const fs::path desktop = home().top / "Desktop";
  for (auto _ : state) {
    std::size_t folders = 0;
    std::error_code ec;
    for (fs::directory_iterator it(desktop, ec), end; !ec && it != end; it.increment(ec)) {
      folders += fs::is_directory(it->path(), ec) ? 1 : 0;
    }
    benchmark::DoNotOptimize(folders);
  }
}

void BM_SearchWithoutAGame(benchmark::State& state) {
  (void)home();
  for (auto _ : state) {
    ruvo_cfg::content_changed();  // as on a fresh start: nothing remembered
    benchmark::DoNotOptimize(ruvo_cfg::install_search::find_original_install({}));
  }
}

}  // namespace

BENCHMARK(BM_GetenvBaseline);
BENCHMARK(BM_FlagRead);
BENCHMARK(BM_ListAndStatBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchWithoutAGame)->Unit(benchmark::kMillisecond);
