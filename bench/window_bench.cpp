// The window's figures, run on a virtual display (scripts/bench starts this
// under xvfb-run): the time from the program's start to its page's first
// finished load, beside the start of the same program in command-line mode; and
// the round trips of 1,000 small invocations from a page of its own, beside a
// promise alone and a name the bridge refuses on the event loop.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "goals.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double until_line_ms = -1;  // until the stderr line, when one was asked for
  double total_ms = 0;
  std::string out;
};

// Runs the program and times it from the spawn until `line` appears on its stderr and until it ends.
Run run(const std::string& program, std::vector<std::string> args, const std::string& line) {
  int out_fds[2], err_fds[2];
  if (::pipe2(out_fds, O_CLOEXEC) != 0 || ::pipe2(err_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fds[1], STDERR_FILENO);
  std::string p = program;
  std::vector<char*> argv{p.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const auto start = Clock::now();
  const int rc = ::posix_spawn(&pid, p.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fds[1]);
  ::close(err_fds[1]);
  Run r;
  std::string err;
  pollfd fds[2] = {{out_fds[0], POLLIN, 0}, {err_fds[0], POLLIN, 0}};
  for (int open = 2; open > 0;) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? r.out : err).append(buf, static_cast<std::size_t>(n));
      if (i == 1 && r.until_line_ms < 0 && !line.empty() && err.find(line) != std::string::npos) {
        r.until_line_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
    }
  }
  if (rc == 0) ::waitpid(pid, nullptr, 0);
  r.total_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  ::setenv("KELVARA_LAUNCHER_SELFTEST", "bench", 1);
  constexpr int starts = 5;
  std::vector<double> loaded, cli;
  nlohmann::json bridge;
  for (int i = 0; i < starts; ++i) {
    const Run w = run(KELVARA_LAUNCHER_BENCH, {}, "page Finished: ");
    loaded.push_back(w.until_line_ms);
    if (i == starts - 1) bridge = nlohmann::json::parse(w.out, nullptr, false);
    cli.push_back(run(KELVARA_LAUNCHER_BENCH, {"--cli", "no_such_command"}, "").total_ms);
  }
  std::printf("start to the page's first finished load (median of %d): %.0f ms; baseline, the same program's "
              "command-line start and end: %.1f ms\n",
              starts, median(loaded), median(cli));
  if (!bridge.is_object() || !bridge.contains("bench")) {
    std::printf("the bench page did not report\n");
    return 1;
  }
  const auto& b = bridge["bench"];
  std::printf("first call answered %.0f ms after the page's navigation start (%.1f ms for the call itself)\n",
              b["since_navigation_start_ms"].get<double>(), b["first_call_ms"].get<double>());
  std::printf("%-38s %12s %10s %10s %14s\n", "1,000 invocations", "calls/s", "median ms", "p99 ms", "in flight/s");
  for (const auto& [name, v] : b.items()) {
    if (!v.is_object()) continue;
    std::printf("%-38s %12d %10.3f %10.3f %14d\n", name.c_str(), v["one_by_one"]["per_second"].get<int>(),
                v["one_by_one"]["median_ms"].get<double>(), v["one_by_one"]["p99_ms"].get<double>(),
                v["in_flight"]["per_second"].get<int>());
  }
  std::printf("(median and p99 over groups of 10 calls one after another: the page's clock ticks in milliseconds)\n");

  // The bridge's goals: a call through a worker answered within 0.4 ms one
  // after another (median), and 10,000 calls a second when many are in flight.
  const auto& call = b["call through a worker"];
  const auto& refused = b["refused name, no worker (baseline)"];
  if (!call.is_object() || !refused.is_object()) {
    bench::goal_unmeasured("bridge call through a worker, one after another", "median under 0.4 ms");
    bench::goal_unmeasured("bridge calls in flight", "at least 10,000 a second");
    return 1;
  }
  const double median_ms = call["one_by_one"]["median_ms"].get<double>();
  bench::goal("bridge call through a worker, one after another", fmt::format("{:.3f} ms median", median_ms),
              fmt::format("refused name, no worker: {:.3f} ms", refused["one_by_one"]["median_ms"].get<double>()),
              "median under 0.4 ms", median_ms < 0.4);
  const int in_flight = call["in_flight"]["per_second"].get<int>();
  bench::goal("bridge calls in flight", fmt::format("{}/s", in_flight),
              fmt::format("refused name, no worker: {}/s", refused["in_flight"]["per_second"].get<int>()),
              "at least 10,000 a second", in_flight >= 10000);
  return 0;
}
