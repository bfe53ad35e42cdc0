// A benchmark's goals: each one a line of its own beside the benchmark's
// figures ("goal | what | figure | baseline | goal | met"), and a record in
// the file KELVARA_BENCH_GOALS names, from which scripts/bench makes its
// closing table. A goal whose figures were not measured (a filter left them
// out, a run failed) says so instead of guessing.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bench {

// One goal: what is measured, its figure and its baseline as texts, the goal
// in words, and whether it is met.
void goal(std::string_view what, std::string_view figure, std::string_view baseline, std::string_view goal_text,
          bool met);

// A goal that could not be judged: its figures are missing.
void goal_unmeasured(std::string_view what, std::string_view goal_text);

// Numbers as the goal lines show them.
std::string ms(double milliseconds);
std::string mb_per_s(double mb);
std::string times(double ratio);

// The common shapes, taking the figures as measured (none: not measured).
// `figure` at most `limit` times `baseline` (times, bytes, memory: less is better).
void within(std::string_view what, std::optional<double> figure, std::optional<double> baseline, double limit,
            std::string_view baseline_name, std::string (*show)(double) = ms);
// A rate `figure` at least `share` of the rate `baseline` (more is better).
void at_least(std::string_view what, std::optional<double> figure, std::optional<double> baseline, double share,
              std::string_view share_text, std::string_view baseline_name, std::string (*show)(double) = mb_per_s);
// `figure` under an absolute `limit`.
void under(std::string_view what, std::optional<double> figure, double limit, std::string (*show)(double) = ms);

// The figures of every run of a Google Benchmark program, by the run's name
// (with its arguments, "BM_X/1000"); for repeated runs the median. The console
// table is printed as usual.
class Figures : public benchmark::ConsoleReporter {
 public:
  Figures();
  void ReportRuns(const std::vector<Run>& runs) override;

  // Real time per iteration in milliseconds.
  [[nodiscard]] std::optional<double> ms(const std::string& run) const;
  // A counter of the run (bytes_per_second in MB/s is `mb_per_s`).
  [[nodiscard]] std::optional<double> counter(const std::string& run, const std::string& name) const;
  [[nodiscard]] std::optional<double> mb_per_s(const std::string& run) const;

 private:
  struct Kept {
    double ms = 0;
    std::map<std::string, double> counters;
    bool median = false;
  };
  std::map<std::string, Kept> runs_;
};

// main() of a benchmark program with goals: runs what the command line
// selects, then `goals` over the figures.
int main_with_goals(int argc, char** argv, const std::function<void(const Figures&)>& goals);

}  // namespace bench
