// What the presence worker costs while it waits: its thread's CPU time and
// wake-ups per second over 60 s (BENCH_DISCORD_SECONDS to change), with no
// Discord client on the machine and with an idle connected fake client,
// beside a bare thread that wakes every 100 ms for the same time (goal: the
// worker's CPU time within 1.5x of the bare thread's).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "goals.hpp"
#include "ruvo_platform/discord.hpp"
#include "ruvo_testing/fake_discord.hpp"

namespace {

namespace fs = std::filesystem;
namespace dc = ruvo_platform::discord;
using namespace std::chrono_literals;

std::chrono::seconds span() {
  const char* text = std::getenv("BENCH_DISCORD_SECONDS");
  int seconds = 60;
  if (text != nullptr) std::from_chars(text, text + std::char_traits<char>::length(text), seconds);
  return std::chrono::seconds(seconds > 0 ? seconds : 60);
}

// One thread looked at from outside: its CPU clock and its context switches.
class Watched {
 public:
  // Called on the watched thread; only the first call counts.
  void capture() {
    std::call_once(once_, [this] {
      pthread_getcpuclockid(pthread_self(), &clock_);
      tid_ = static_cast<pid_t>(::gettid());
      ready_.store(true);
    });
  }
  void wait_captured() const {
    while (!ready_.load()) std::this_thread::sleep_for(1ms);
  }
  double cpu_seconds() const {
    timespec ts{};
    clock_gettime(clock_, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
  // Voluntary and involuntary switches: every time the thread gave up the CPU.
  long switches() const {
    std::ifstream status("/proc/self/task/" + std::to_string(tid_) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") == std::string::npos) continue;
      const std::size_t at = line.find_first_of("0123456789");
      long n = 0;
      if (at != std::string::npos) std::from_chars(line.data() + at, line.data() + line.size(), n);
      total += n;
    }
    return total;
  }

 private:
  std::once_flag once_;
  std::atomic<bool> ready_{false};
  clockid_t clock_{};
  pid_t tid_ = 0;
};

struct Figures {
  double cpu = 0;
  double wakeups_per_second = 0;
};

// Looks at the thread for the whole span.
Figures measure(const Watched& w) {
  const double cpu0 = w.cpu_seconds();
  const long sw0 = w.switches();
  const auto seconds = span();
  std::this_thread::sleep_for(seconds);
  return {w.cpu_seconds() - cpu0, static_cast<double>(w.switches() - sw0) / static_cast<double>(seconds.count())};
}

double bare_cpu = 0;

void report(benchmark::State& state, const Figures& f) {
  state.SetIterationTime(f.cpu);
  state.counters["cpu_ms"] = f.cpu * 1e3;
  state.counters["wakeups_per_s"] = f.wakeups_per_second;
  if (bare_cpu > 0) state.counters["x_bare"] = f.cpu / bare_cpu;
}

// A folder of its own for the socket search; no other folder but /tmp is searched.
struct Folders {
  fs::path root;
  Folders() {
    std::string pattern = (fs::temp_directory_path() / "kelvara-bench-discord-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    for (const char* v : {"TMPDIR", "TMP", "TEMP"}) ::unsetenv(v);
  }
  ~Folders() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// The worker as the launcher starts it, with its sleeps looked at.
std::optional<dc::Discord> worker(Watched& w) {
  dc::Hooks hooks;
  hooks.sleep = [&w](std::chrono::milliseconds d) {
    w.capture();
    std::this_thread::sleep_for(d);
  };
  auto handle = dc::Discord::start("123", std::move(hooks));
  if (handle) handle->set(dc::Presence::for_launcher(true, false, false, true));
  return handle;
}

void BM_BareThreadWakingEvery100ms(benchmark::State& state) {
  for (auto _ : state) {
    Watched w;
    std::atomic<bool> stop{false};
    std::thread t([&] {
      while (!stop.load()) {
        w.capture();
        std::this_thread::sleep_for(100ms);
      }
    });
    w.wait_captured();
    const Figures f = measure(w);
    stop.store(true);
    t.join();
    bare_cpu = f.cpu;
    report(state, f);
  }
}

void BM_WorkerWithoutAClient(benchmark::State& state) {
  for (auto _ : state) {
    Folders folders;
    Watched w;
    auto handle = worker(w);
    if (!handle) {
      state.SkipWithError("the worker did not start");
      return;
    }
    w.wait_captured();
    report(state, measure(w));
  }
}

void BM_WorkerConnectedToAnIdleClient(benchmark::State& state) {
  for (auto _ : state) {
    Folders folders;
    ruvo_testing::discord::FakeDiscord client(folders.root);
    Watched w;
    auto handle = worker(w);
    if (!handle) {
      state.SkipWithError("the worker did not start");
      return;
    }
    // Idle from here: the presence is shown and acknowledged.
    if (!client.wait_until([](const auto& rec) { return !rec.of(dc::kFrame).empty(); })) {
      state.SkipWithError("the fake client got no activity");
      return;
    }
    std::this_thread::sleep_for(500ms);
    w.wait_captured();
    report(state, measure(w));
  }
}

BENCHMARK(BM_BareThreadWakingEvery100ms)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerWithoutAClient)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerConnectedToAnIdleClient)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void goals(const bench::Figures& f) {
  const auto bare = f.counter("BM_BareThreadWakingEvery100ms", "cpu_ms");
  for (const auto& [run, what] : {std::pair{"BM_WorkerWithoutAClient", "presence worker without a client, CPU"},
                                  std::pair{"BM_WorkerConnectedToAnIdleClient", "presence worker with an idle client, CPU"}}) {
    bench::within(what, f.counter(run, "cpu_ms"), bare, 1.5, "a bare thread waking every 100 ms");
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
