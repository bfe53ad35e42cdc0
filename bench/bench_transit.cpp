// The transport documents' block parser and the four infrastructure parsers on
// generated documents of about 20 MB, and on the bad shapes (a million header
// lines, a 10 MB line), each beside a bare split of the same text into lines
// (a list of views, nothing copied) measured in the same passes. Rows 0-3 are
// the 20 MB documents the 5x goal is about; rows 4 and 5 show that the bad
// shapes stay linear. A second baseline builds owned key-value entries and
// nothing else: the floor of any parser whose blocks own their texts.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_transit/doc.hpp"
#include "ruvo_transit/infra.hpp"
#include "goals.hpp"

namespace {

constexpr std::size_t kTarget = 20U << 20;

using Maker = void (*)(std::string& out, std::size_t i);

std::string generate(Maker block) {
  std::string out;
  out.reserve(kTarget + 4096);
  for (std::size_t i = 0; out.size() < kTarget; ++i) block(out, i);
  return out;
}

// 200,000 switches whose ids repeat every thousand, in either case.
void switch_block(std::string& out, std::size_t i) {
  out += "[switch]\nid ";
  out += (i / 1000) % 2 ? "SW" : "sw";
  out += std::to_string(i % 1000);
  out += "\nmodes tram\nkind double_slip\npos 1250.5 -3400.25 12.0625\ndiverging_path 1 2 3\nbranches 3\n\n";
}

void track_block(std::string& out, std::size_t i) {
  out += "[track]\ntile ";
  out += std::to_string(i % 97);
  out += ' ';
  out += std::to_string(i % 89);
  out += "\npower catenary\nmodes tram, trolleybus\nspeed 50 km/h\nstreet yes // shared with cars\n\n";
}

void depot_block(std::string& out, std::size_t i) {
  out += "[depot]\nid D";
  out += std::to_string(i);
  out += "\nname Depot Nord\nmodes bus; tram\ngate 100.5 200.25 3\ngate 110 205 3\ncapacity 40\nai_group City\n\n";
}

void signal_block(std::string& out, std::size_t i) {
  const std::string id = std::to_string(i);
  out += "[signal]\nid S" + id + "\nmodes metro\nkind main\nobject " + id + "\nblock B" + id + "\n";
  out += "[block]\nid B" + id + "\nmodes metro\nlength 250 m\nnext B" + std::to_string(i + 1) + ", B" + id + "\n\n";
}

struct Input {
  const char* name;
  std::string text;
};

const Input& input(int which) {
  static const std::vector<Input> inputs = [] {
    std::vector<Input> v;
    v.push_back({"switches", generate(switch_block)});
    v.push_back({"network", generate(track_block)});
    v.push_back({"depots", generate(depot_block)});
    v.push_back({"signals", generate(signal_block)});
    std::string headers;
    for (int i = 0; i < 1000000; ++i) headers += "[track]\n";
    v.push_back({"million_headers", std::move(headers)});
    std::string line = "[track]\nfile ";
    while (line.size() < (10U << 20)) line += "tracks/a b 1,5 #c ";
    line += "\n";
    v.push_back({"ten_mb_line", std::move(line)});
    return v;
  }();
  return inputs[static_cast<std::size_t>(which)];
}

// The least a parser that keeps owned entries does: each line cut at its first
// space into an owned key and value with its number, nothing trimmed or checked.
struct OwnedEntry {
  std::string key;
  std::string value;
  std::size_t line;
};

std::vector<OwnedEntry> owned_entries(std::string_view text) {
  std::vector<OwnedEntry> entries;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto* feed = static_cast<const char*>(std::memchr(text.data() + at, '\n', text.size() - at));
    const std::size_t end = feed ? static_cast<std::size_t>(feed - text.data()) : text.size();
    const std::string_view line = text.substr(at, end - at);
    const std::size_t space = std::min(line.find(' '), line.size());
    entries.push_back(OwnedEntry{std::string(line.substr(0, space)),
                                 std::string(line.substr(std::min(space + 1, line.size()))), entries.size() + 1});
    at = end + 1;
  }
  return entries;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto* feed = static_cast<const char*>(std::memchr(text.data() + at, '\n', text.size() - at));
    const std::size_t end = feed ? static_cast<std::size_t>(feed - text.data()) : text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Every input is made before the first measurement, never inside one. Freed
// memory stays with the process: otherwise each pass's large lists come fresh
// from the system, and on a virtual machine the page faults of that (hundreds
// of milliseconds for the split's list alone) would be what both rows measure.
const bool kInputsReady = [] {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  for (int i = 0; i < 6; ++i) benchmark::DoNotOptimize(input(i).text.data());
  return true;
}();

using Clock = std::chrono::steady_clock;

// Runs `work` once per pass and, with the benchmark's clock paused, the bare
// split of the same text right after it, so both meet the same machine load;
// `x_split` is the sum of the work's times over the sum of the split's.
template <class Work>
void measure(benchmark::State& state, int which, Work work) {
  const std::string& text = input(which).text;
  double work_s = 0;
  double split_s = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    work(text);
    const auto t1 = Clock::now();
    state.PauseTiming();
    const auto t2 = Clock::now();
    auto lines = split_lines(text);
    benchmark::DoNotOptimize(lines.data());
    const auto t3 = Clock::now();
    lines = {};
    state.ResumeTiming();
    work_s += std::chrono::duration<double>(t1 - t0).count();
    split_s += std::chrono::duration<double>(t3 - t2).count();
  }
  state.SetLabel(input(which).name);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["x_split"] = work_s / split_s;
}

void BM_BaselineSplitLines(benchmark::State& state) {
  measure(state, static_cast<int>(state.range(0)), [](const std::string& text) {
    auto lines = split_lines(text);
    benchmark::DoNotOptimize(lines.data());
  });
}

void BM_BaselineOwnedEntries(benchmark::State& state) {
  measure(state, static_cast<int>(state.range(0)), [](const std::string& text) {
    auto entries = owned_entries(text);
    benchmark::DoNotOptimize(entries.data());
  });
}

void BM_DocParse(benchmark::State& state) {
  measure(state, static_cast<int>(state.range(0)), [](const std::string& text) {
    ruvo_transit::Issues issues("x.cfg");
    auto blocks = ruvo_transit::doc::parse(text, issues);
    benchmark::DoNotOptimize(blocks.data());
  });
}

// The document's own parser (doc::parse included).
void BM_DocumentParser(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  std::size_t raised = 0;
  measure(state, which, [&](const std::string& text) {
    std::vector<ruvo_transit::Issue> issues;
    switch (which) {
      case 0: benchmark::DoNotOptimize(ruvo_transit::infra::Switches::parse(text, "switches.cfg", issues)); break;
      case 2: benchmark::DoNotOptimize(ruvo_transit::infra::Depots::parse(text, "depots.cfg", issues)); break;
      case 3: benchmark::DoNotOptimize(ruvo_transit::infra::Signals::parse(text, "signals.cfg", issues)); break;
      default: benchmark::DoNotOptimize(ruvo_transit::infra::Network::parse(text, "network.cfg", issues)); break;
    }
    raised = issues.size();
  });
  state.counters["issues"] = static_cast<double>(raised);
}

}  // namespace

BENCHMARK(BM_BaselineSplitLines)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineOwnedEntries)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocParse)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentParser)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

namespace {

// The 20 MB documents' parsers within 5 times the bare split measured in the same passes.
void goals(const bench::Figures& f) {
  const char* names[] = {"switches", "track rules", "depots", "signals"};
  for (int i = 0; i < 4; ++i) {
    const std::string run = "BM_DocumentParser/" + std::to_string(i);
    const auto x = f.counter(run, "x_split");
    const std::string what = std::string(names[i]) + " document, 20 MB";
    if (!x) {
      bench::goal_unmeasured(what, "within 5x of a line split");
      continue;
    }
    bench::goal(what, bench::times(*x) + " of the split", bench::ms(*f.ms(run) / *x) + " (line split)",
                "within 5x of a line split", *x <= 5);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
