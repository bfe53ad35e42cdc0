// A preview frame end to end through the preview service client: the request
// line to the fake engine in service mode, its 300 KB frame back, matched by id
// and handed to the caller. Beside it, in the same run, the floor: the same
// fake engine read by a bare loop on one thread (no ids, no reader thread, no
// table; the same 1 MiB output pipe). Figures: frames per second (items_per_second) and the launcher's own
// processor time per frame (cpu_us_per_frame, this process only: the engine is
// another process).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvara_launcher_app/service.hpp"
#include "ruvo_launcher_lib/content/game_lookup.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kFrameBytes = 300'000;

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string home = (fs::temp_directory_path() / "kelvara-bench-XXXXXX").string();
  if (::mkdtemp(home.data()) == nullptr) std::abort();
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("FAKE_SERVICE_FRAME_BYTES", std::to_string(kFrameBytes).c_str(), 1);
  ::unsetenv("FAKE_SERVICE_LOG");
  ::signal(SIGPIPE, SIG_IGN);
  ruvo_launcher_lib::set_game_lookup({.game_folder = {}, .engine_program = [] {
                                        return std::optional<fs::path>(KELVARA_FAKE_ENGINE);
                                      }});
}

double cpu_seconds() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

void report(benchmark::State& state, double cpu) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
  state.counters["cpu_us_per_frame"] = cpu * 1e6 / static_cast<double>(state.iterations());
}

void BM_PreviewFrameThroughClient(benchmark::State& state) {
  prepare();
  const nlohmann::json frame = {{"cmd", "frame"}};
  auto warm = kelvara_launcher_app::service::renderer(frame, std::chrono::seconds(30));
  if (!warm || warm->bytes.size() != kFrameBytes) state.SkipWithError("the fake service gave no frame");
  const double before = cpu_seconds();
  for (auto _ : state) {
    auto answer = kelvara_launcher_app::service::renderer(frame, std::chrono::seconds(30));
    if (!answer) {
      state.SkipWithError(answer.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(answer->bytes.data());
  }
  report(state, cpu_seconds() - before);
  kelvara_launcher_app::service::stop();
}
BENCHMARK(BM_PreviewFrameThroughClient)->UseRealTime()->MinTime(2.0);

// The floor: one request line written, one answer line and its bytes read,
// on this thread, from the same fake engine.
void BM_PreviewFrameBareBaseline(benchmark::State& state) {
  prepare();
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
  (void)::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);  // as large as the client's
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string program = KELVARA_FAKE_ENGINE, flag = "--launcher-service";
  char* argv[] = {program.data(), flag.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);

  std::vector<char> buf(1 << 20);
  std::size_t have = 0;
  auto read_more = [&] {
    const ssize_t n = ::read(out[0], buf.data() + have, buf.size() - have);
    if (n <= 0) std::abort();
    have += static_cast<std::size_t>(n);
  };
  const std::string request = "{\"cmd\":\"frame\",\"id\":1}\n";
  const double before = cpu_seconds();
  for (auto _ : state) {
    if (::write(in[1], request.data(), request.size()) != static_cast<ssize_t>(request.size())) std::abort();
    std::size_t lf;
    while ((lf = std::string_view(buf.data(), have).find('\n')) == std::string_view::npos) read_more();
    const std::string_view line(buf.data(), lf);
    const std::size_t at = line.find("\"len\":") + 6;
    std::size_t len = 0;
    std::from_chars(line.data() + at, line.data() + line.size(), len);
    while (have < lf + 1 + len) read_more();
    benchmark::DoNotOptimize(buf.data());
    have -= lf + 1 + len;
    std::memmove(buf.data(), buf.data() + lf + 1 + len, have);
  }
  report(state, cpu_seconds() - before);
  ::close(in[1]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
}
BENCHMARK(BM_PreviewFrameBareBaseline)->UseRealTime()->MinTime(2.0);

}  // namespace
