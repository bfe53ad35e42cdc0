// Game text decoding against plain memory baselines over the same bytes.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/text.hpp"

namespace {

constexpr std::size_t kSize = 4 << 20;

// A small deterministic generator, so every run measures the same bytes.
struct Lcg {
  std::uint64_t s = 0x9E3779B97F4A7C15ULL;
  std::size_t next(std::size_t n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((s >> 33) % n);
  }
};

// Lines the way a vehicle or map file looks: keywords, paths, numbers, blanks.
std::string make_ascii() {
  constexpr std::array<std::string_view, 16> lines = {
      "[friendlyname]", "Solaris Urbino 12 (2008)", "", "[mesh]", "model\\body_01.o3d", "[matl]",
      "texture\\paint_03.dds", "1", "0.250", "-12.75", "[add_axle]", "2.45",
      "[newvar]", "elec_busbar_main", "This comment line explains the value below it.", "[end]"};
  Lcg rng;
  std::string out;
  while (out.size() < kSize) {
    out += lines[rng.next(lines.size())];
    out += "\r\n";
  }
  return out;
}

// Polish prose mixed with keyword lines, in UTF-8.
std::string make_polish_utf8() {
  constexpr std::array<std::string_view, 20> words = {
      "Łódź", "pełna", "świat", "żółw", "gęś", "jaźń", "mąka", "źródło", "szczęście", "przystanek",
      "autobus", "ulica", "Kraków", "Gdańsk", "Wrocław", "Poznań", "linia", "kierowca", "rozkład", "jazdy"};
  Lcg rng;
  std::string out;
  while (out.size() < kSize) {
    if (rng.next(3) == 0) {
      out += "[description]\r\n";
      continue;
    }
    const std::size_t n = 3 + rng.next(8);
    for (std::size_t i = 0; i < n; ++i) {
      if (i != 0) out += ' ';
      out += words[rng.next(words.size())];
    }
    out += ".\r\n";
  }
  return out;
}

std::string to_windows1250(const std::string& utf8) {
  iconv_t h = iconv_open("WINDOWS-1250", "UTF-8");
  if (h == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no windows-1250 converter");
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  const std::size_t r = iconv(h, &in, &in_left, &o, &out_left);
  iconv_close(h);
  if (r == static_cast<std::size_t>(-1)) throw std::runtime_error("windows-1250 conversion failed");
  out.resize(out.size() - out_left);
  return out;
}

const std::string& ascii_text() {
  static const std::string s = make_ascii();
  return s;
}
const std::string& polish_utf8() {
  static const std::string s = make_polish_utf8();
  return s;
}
const std::string& polish_1250() {
  static const std::string s = to_windows1250(polish_utf8());
  return s;
}

void set_bytes(benchmark::State& state, const std::string& input) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}

// The baselines run over each input, so that every figure stands beside plain
// memory work on exactly its own bytes.
void BM_BaselineMemcpy(benchmark::State& state, const std::string& (*input)()) {
  const std::string& in = input();
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state, in);
}

void BM_BaselineLineCount(benchmark::State& state, const std::string& (*input)()) {
  const std::string& in = input();
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::count(in.begin(), in.end(), '\n'));
  }
  set_bytes(state, in);
}

void BM_AsciiDecodeTextSplitLines(benchmark::State& state) {
  const std::string& in = ascii_text();
  for (auto _ : state) {
    auto lines = ruvo_cfg::split_lines(ruvo_cfg::decode_text(in));
    benchmark::DoNotOptimize(lines.size());
  }
  set_bytes(state, in);
}

void BM_AsciiCfgFileFromBytes(benchmark::State& state) {
  const std::string& in = ascii_text();
  for (auto _ : state) {
    auto file = ruvo_cfg::CfgFile::from_bytes("bench.cfg", in);
    benchmark::DoNotOptimize(file.lines.size());
  }
  set_bytes(state, in);
}

void BM_Windows1250DetectDecode(benchmark::State& state) {
  const std::string& in = polish_1250();
  if (ruvo_cfg::codepage::detect(in) != ruvo_cfg::CodePage::Windows1250) {
    state.SkipWithError("generated text not detected as windows-1250");
    return;
  }
  for (auto _ : state) {
    auto text = ruvo_cfg::codepage::decode(in);
    benchmark::DoNotOptimize(text.data());
  }
  set_bytes(state, in);
}

// Validation alone: detection answers UTF-8 only after checking every byte.
void BM_Utf8Validate(benchmark::State& state) {
  const std::string& in = polish_utf8();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ruvo_cfg::codepage::detect(in));
  }
  set_bytes(state, in);
}

void BM_Utf8ValidateDecode(benchmark::State& state) {
  const std::string& in = polish_utf8();
  for (auto _ : state) {
    auto text = ruvo_cfg::codepage::decode(in);
    benchmark::DoNotOptimize(text.data());
  }
  set_bytes(state, in);
}

BENCHMARK_CAPTURE(BM_BaselineMemcpy, ascii, ascii_text);
BENCHMARK_CAPTURE(BM_BaselineLineCount, ascii, ascii_text);
BENCHMARK(BM_AsciiDecodeTextSplitLines);
BENCHMARK(BM_AsciiCfgFileFromBytes);
BENCHMARK_CAPTURE(BM_BaselineMemcpy, windows1250, polish_1250);
BENCHMARK_CAPTURE(BM_BaselineLineCount, windows1250, polish_1250);
BENCHMARK(BM_Windows1250DetectDecode);
BENCHMARK_CAPTURE(BM_BaselineMemcpy, utf8, polish_utf8);
BENCHMARK_CAPTURE(BM_BaselineLineCount, utf8, polish_utf8);
BENCHMARK(BM_Utf8Validate);
BENCHMARK(BM_Utf8ValidateDecode);

// The console table as usual, and the rate of every run kept for the summary.
class Rates : public benchmark::ConsoleReporter {
 public:
  Rates() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_Color : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) mb_per_s[r.benchmark_name()] = it->second.value / 1e6;
    }
  }
  std::map<std::string, double> mb_per_s;
};

// One line per figure: its MB/s, the baselines over the same bytes, and the
// goal where there is one.
void print_summary(const std::map<std::string, double>& rate) {
  const auto get = [&](const std::string& name) {
    const auto it = rate.find(name);
    return it == rate.end() ? 0.0 : it->second;
  };
  struct Line {
    const char* what;
    const char* figure;
    const char* input;
    const char* goal;  // empty: none
    bool met;
  };
  const double ascii = get("BM_AsciiDecodeTextSplitLines");
  const double ascii_count = get("BM_BaselineLineCount/ascii");
  const double cp1250 = get("BM_Windows1250DetectDecode");
  const Line lines[] = {
      {"ASCII decode+split", "BM_AsciiDecodeTextSplitLines", "ascii", "at least half the line count", ascii >= ascii_count / 2},
      {"ASCII CfgFile::from_bytes", "BM_AsciiCfgFileFromBytes", "ascii", "", true},
      {"windows-1250 detect+decode", "BM_Windows1250DetectDecode", "windows1250", "at least 150 MB/s", cp1250 >= 150},
      {"UTF-8 validation", "BM_Utf8Validate", "utf8", "", true},
      {"UTF-8 validation+copy", "BM_Utf8ValidateDecode", "utf8", "", true},
  };
  std::printf("\n%-28s %10s %14s %16s  %s\n", "figure", "MB/s", "memcpy MB/s", "line count MB/s", "goal");
  for (const Line& l : lines) {
    const std::string input = l.input;
    std::printf("%-28s %10.0f %14.0f %16.0f  %s%s\n", l.what, get(l.figure), get("BM_BaselineMemcpy/" + input),
                get("BM_BaselineLineCount/" + input), l.goal,
                *l.goal == '\0' ? "-" : (l.met ? ": met" : ": NOT met"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Rates reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_summary(reporter.mb_per_s);
  benchmark::Shutdown();
  return 0;
}
