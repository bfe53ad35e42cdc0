// The poll record, warm, with three running fake engines: time per poll, the
// content stamp alone (the part of a poll that grows with the content), and
// the rest of a poll without it; beside a baseline of one lstat() of every
// file and folder the poll has to look at besides the stamp. Then the files
// the poll writes, counted with inotify over the home and content folders:
// with the content folder given by RUVO_CONTENT, and beside the engine program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_launcher_lib/status/poll.hpp"

namespace {

namespace fs = std::filesystem;
namespace lib = ruvo_launcher_lib;

void touch(const fs::path& path, std::string_view bytes = "x") {
  fs::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

struct Setup {
  fs::path top, game, content, engine;

  Setup() {
    top = fs::read_symlink("/proc/self/exe").parent_path() / fmt::format("bench-poll-{}", ::getpid());
    game = top / "RUVO 2";
    content = top / "C";
    engine = top / "engine" / "kelvara";
    ::setenv("HOME", (top / "home").c_str(), 1);
    ::setenv("RUVO_ROOT", game.c_str(), 1);
    ::setenv("RUVO_CONTENT", content.c_str(), 1);
    ::setenv("KELVARA_BIN", engine.c_str(), 1);
    ::setenv("FAKE_KELVARA_SLEEP_MS", "600000", 1);
    lib::reset_data_dir_for_tests();
    for (const char* file : {"Ruvo.exe", "maps/Haselmark/global.cfg", "maps/Kossfeld-Nord/global.cfg", "envir.cfg"}) {
      touch(game / file);
    }
    for (const char* folder : {"Vehicles/Brakel_DX4", "Vehicles/Brakel_DX6", "Vehicles/Brakel_LF", "Sceneryobjects",
                               "Splines", "Texture", "Fonts", "Humans", "Weather", "Inputs"}) {
      fs::create_directories(game / folder);
    }
    for (int i = 0; i < 100; ++i) touch(content / "Vehicles" / fmt::format("Bus {}", i) / "bus.bus");
    for (int i = 0; i < 20; ++i) touch(content / "maps" / fmt::format("Map {}", i) / "global.cfg");
    for (int i = 0; i < 30; ++i) touch(content / "Weather" / fmt::format("w{}.wx", i));
    // Two inbox entries whose install was started long ago (still there: it failed).
    for (int i = 0; i < 50; ++i) touch(content / "Mods" / "Pack A" / fmt::format("f{}.txt", i));
    touch(content / "Mods" / "pack-b.zip");
    fs::create_directories(engine.parent_path());
    fs::copy_file(BENCH_FAKE_KELVARA, engine, fs::copy_options::overwrite_existing);

    lib::duty::Duty duty;
    duty.map = "maps\\Map 1";
    duty.bus = "Vehicles\\Bus 1\\bus.bus";
    for (int i = 0; i < 3; ++i) {
      if (!lib::instances::start(engine, {"-drive"}, duty, "Bench")) std::abort();
    }
    // Warm: the inbox entries are seen, started and only looked at every 30 s.
    for (int i = 0; i < 3; ++i) {
      (void)lib::poll();
      if (i < 2) ::sleep(2);
    }
  }
  ~Setup() {
    lib::instances::reset_for_tests();
    std::error_code ec;
    fs::remove_all(top, ec);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

std::vector<fs::path> looked_at() {
  std::vector<fs::path> out;
  for (const fs::path& folder : {setup().top / "home" / ".kelvara", setup().content / "Mods"}) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      out.push_back(it->path());
    }
  }
  return out;
}

void BM_LstatBaseline(benchmark::State& state) {
  const auto paths = looked_at();
  for (auto _ : state) {
    struct stat st {};
    for (const fs::path& p : paths) benchmark::DoNotOptimize(::lstat(p.c_str(), &st));
  }
  state.counters["paths"] = static_cast<double>(paths.size());
}

void BM_Poll(benchmark::State& state) {
  (void)setup();
  std::size_t running = 0;
  for (auto _ : state) running = lib::poll().instances.size();
  state.counters["running"] = static_cast<double>(running);
}

void BM_ContentStamp(benchmark::State& state) {
  (void)setup();
  for (auto _ : state) {
    const auto roots = lib::bases();
    benchmark::DoNotOptimize(lib::index::content_stamp(roots, setup().content / "Mods"));
  }
}

// A poll less its content stamp: each iteration times a poll and then the
// same stamp on its own, and counts the difference.
void BM_PollWithoutStamp(benchmark::State& state) {
  (void)setup();
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto a = Clock::now();
    benchmark::DoNotOptimize(lib::poll());
    const auto b = Clock::now();
    const auto roots = lib::bases();
    benchmark::DoNotOptimize(lib::index::content_stamp(roots, setup().content / "Mods"));
    const auto c = Clock::now();
    state.SetIterationTime(std::max(0.0, std::chrono::duration<double>((b - a) - (c - b)).count()));
  }
}

// Files created, written or moved into place below the home and content
// folders per poll.
double files_written_per_poll(int polls) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  for (const fs::path& folder : {setup().top}) {
    std::error_code ec;
    ::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec)) ::inotify_add_watch(fd, it->path().c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    }
  }
  for (int i = 0; i < polls; ++i) (void)lib::poll();
  std::size_t events = 0;
  alignas(inotify_event) char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      // A file created and written counts once, at its creation.
      if ((e->mask & IN_CREATE) || (e->mask & IN_MOVED_TO)) ++events;
      p += sizeof(inotify_event) + e->len;
    }
  }
  ::close(fd);
  return static_cast<double>(events) / polls;
}

void BM_FilesWrittenPerPoll(benchmark::State& state) {
  (void)setup();
  double with_variable = 0;
  double beside_engine = 0;
  for (auto _ : state) {
    with_variable = files_written_per_poll(20);
    ::unsetenv("RUVO_CONTENT");
    (void)lib::poll();  // lays out the content folder beside the engine once
    beside_engine = files_written_per_poll(20);
    ::setenv("RUVO_CONTENT", setup().content.c_str(), 1);
  }
  state.counters["files_per_poll"] = with_variable;
  state.counters["files_per_poll_beside_engine"] = beside_engine;
}

}  // namespace

BENCHMARK(BM_LstatBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Poll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentStamp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollWithoutStamp)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FilesWrittenPerPoll)->Unit(benchmark::kMillisecond)->Iterations(1);
