/*
 * Turns benchmark runs into verdicts: figures are kept by run name as the library reports them,
 * then judged once the runs are over. main_with_goals sets the order: the benchmarks fill a
 * Figures, the callback looks values up in it and hands them to within, at_least or under, and
 * these end in goal or goal_unmeasured. Both print a line and append the same fields to a record
 * file. A missing figure travels as an empty optional, so a failed or filtered run ends as "not
 * measured".
 */
#include "goals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

namespace bench {

namespace {

// A field of the record: tabs and line ends would split it.
std::string field(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

// With the error_code a failed readlink does not throw; the record then carries the name "bench".
std::string program_name() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("bench") : self.filename().string();
}

// One line appended in one write, so programs run one after another (or a
// child beside its parent) never mix their records.
void keep(std::string_view what, std::string_view figure, std::string_view baseline, std::string_view goal_text,
          std::string_view met) {
  // Unset or empty turns the record off; the goal line is still printed.
  const char* file = std::getenv("KELVARA_BENCH_GOALS");
  if (file == nullptr || *file == '\0') return;
  const std::string line = fmt::format("{}\t{}\t{}\t{}\t{}\t{}\n", program_name(), field(what), field(figure),
                                       field(baseline), field(goal_text), met);
  // O_APPEND places each write at the file's current end, whichever program wrote last.
  const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

void say(std::string_view what, std::string_view figure, std::string_view baseline, std::string_view goal_text,
         std::string_view met) {
  // A string_view need not end in a null byte, so each text goes with its length.
  std::printf("goal | %.*s | %.*s | %.*s | %.*s | %.*s\n", static_cast<int>(what.size()), what.data(),
              static_cast<int>(figure.size()), figure.data(), static_cast<int>(baseline.size()), baseline.data(),
              static_cast<int>(goal_text.size()), goal_text.data(), static_cast<int>(met.size()), met.data());
  std::fflush(stdout);
  keep(what, figure, baseline, goal_text, met);
}

}  // namespace

void goal(std::string_view what, std::string_view figure, std::string_view baseline, std::string_view goal_text,
          bool met) {
  say(what, figure, baseline, goal_text, met ? "met" : "NOT met");
}

void goal_unmeasured(std::string_view what, std::string_view goal_text) {
  say(what, "-", "-", goal_text, "not measured");
}

// The unit is chosen before rounding: 0.05 gives "50.0 us", 2.5 gives "2.50 ms", 187.4 gives "187
// ms".
std::string ms(double milliseconds) {
  if (milliseconds < 0.1) return fmt::format("{:.1f} us", milliseconds * 1000);
  if (milliseconds < 10) return fmt::format("{:.2f} ms", milliseconds);
  return fmt::format("{:.0f} ms", milliseconds);
}

std::string mb_per_s(double mb) { return fmt::format("{:.0f} MB/s", mb); }

std::string times(double ratio) { return fmt::format("{:.2f}x", ratio); }

void within(std::string_view what, std::optional<double> figure, std::optional<double> baseline, double limit,
            std::string_view baseline_name, std::string (*show)(double)) {
  const std::string goal_text = fmt::format("within {}x of {}", limit, baseline_name);
  // A baseline of zero or less gives no usable ratio, so it counts as missing.
  if (!figure || !baseline || *baseline <= 0) return goal_unmeasured(what, goal_text);
  // Judged unrounded: with a limit of 2, 30 ms against 20 ms shows "30 ms (1.50x)" and is met,
  // while 2.004 shows "2.00x" and is not.
  const double ratio = *figure / *baseline;
  goal(what, fmt::format("{} ({})", show(*figure), times(ratio)), fmt::format("{}: {}", baseline_name, show(*baseline)),
       goal_text, ratio <= limit);
}

void at_least(std::string_view what, std::optional<double> figure, std::optional<double> baseline, double share,
              std::string_view share_text, std::string_view baseline_name, std::string (*show)(double)) {
  // share_text is only the wording; the verdict uses share, so callers must keep the two in step.
  const std::string goal_text = fmt::format("at least {} of {}", share_text, baseline_name);
  if (!figure || !baseline || *baseline <= 0) return goal_unmeasured(what, goal_text);
  const double ratio = *figure / *baseline;
  goal(what, fmt::format("{} ({})", show(*figure), times(ratio)), fmt::format("{}: {}", baseline_name, show(*baseline)),
       goal_text, ratio >= share);
}

void under(std::string_view what, std::optional<double> figure, double limit, std::string (*show)(double)) {
  const std::string goal_text = fmt::format("under {}", show(limit));
  if (!figure) return goal_unmeasured(what, goal_text);
  // Strictly less: exactly 200 misses a limit of 200, whereas within and at_least accept equality.
  goal(what, show(*figure), "-", goal_text, *figure < limit);
}

// Colour codes only for a terminal, so piped output stays plain text.
Figures::Figures() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_Color : OO_None) {}

void Figures::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& r : runs) {
    if (r.error_occurred) continue;
    const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
    // Of the aggregates only the median is kept; mean, deviation and the like would overwrite it.
    if (r.run_type == Run::RT_Aggregate && !median) continue;
    // Only the function name and arguments form the key. Suffixes such as the minimum time or
    // real_time are left out, so goals look up the plain name.
    std::string name = r.run_name.function_name;
    if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
    // Repetitions share this entry, each replacing the one before until the median arrives.
    Kept& kept = runs_[name];
    // A median, once there is one, stands for the repetitions.
    if (kept.median && !median) continue;
    kept.median = median;
    // The adjusted time is in the run's unit, of which the multiplier says how many make a second.
    kept.ms = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
    // Emptied first, so that the counters come from the same run as the time.
    kept.counters.clear();
    for (const auto& [key, counter] : r.counters) kept.counters[key] = counter.value;
  }
}

std::optional<double> Figures::ms(const std::string& run) const {
  const auto it = runs_.find(run);
  if (it == runs_.end()) return std::nullopt;
  return it->second.ms;
}

std::optional<double> Figures::counter(const std::string& run, const std::string& name) const {
  const auto it = runs_.find(run);
  if (it == runs_.end()) return std::nullopt;
  const auto c = it->second.counters.find(name);
  if (c == it->second.counters.end()) return std::nullopt;
  return c->second;
}

std::optional<double> Figures::mb_per_s(const std::string& run) const {
  const auto v = counter(run, "bytes_per_second");
  if (!v) return std::nullopt;
  // Decimal megabytes: 500,000,000 bytes per second gives 500.
  return *v / 1e6;
}

int main_with_goals(int argc, char** argv, const std::function<void(const Figures&)>& goals) {
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows, so whatever is left is a mistake and nothing is
  // run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Figures figures;
  benchmark::RunSpecifiedBenchmarks(&figures);
  std::printf("\n");
  // Called after the last run, when medians are in; an unmet goal leaves the exit code at 0.
  goals(figures);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
