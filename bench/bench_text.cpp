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
#include "goals.hpp"

namespace {

// 4 << 20 is 4,194,304 bytes. The generators stop after the line that reaches it, so a text can be
// a few bytes longer.
constexpr std::size_t kSize = 4 << 20;

// A small deterministic generator, so every run measures the same bytes.
struct Lcg {
  std::uint64_t s = 0x9E3779B97F4A7C15ULL;
  // Returns a number from 0 to n - 1; n must not be 0. The state wraps modulo 2^64, where the low
  // bits of such a generator repeat after short periods, so the result is taken from the upper 31
  // bits.
  std::size_t next(std::size_t n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((s >> 33) % n);
  }
};

// Lines the way a vehicle or map file looks: keywords, paths, numbers, blanks.
std::string make_ascii() {
  // The empty entry becomes a blank line, and each entry is drawn with about the same chance, so
  // roughly one line in sixteen is blank.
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
    // About one line in three is the keyword. The others hold 3 to 10 words, since next(8) gives 0
    // to 7.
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

// Every character of the input takes one byte in windows-1250 and at least one in UTF-8, so a
// buffer of the input's size is large enough. "Łódź" shrinks from 7 bytes to 4, for example, which
// leaves 3 in out_left to be cut off at the end.
std::string to_windows1250(const std::string& utf8) {
  iconv_t h = iconv_open("WINDOWS-1250", "UTF-8");
  if (h == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no windows-1250 converter");
  std::string out(utf8.size(), '\0');
  // iconv takes a non-const pointer to advance it, but does not write to the input bytes.
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  const std::size_t r = iconv(h, &in, &in_left, &o, &out_left);
  // Closed before the result is checked, so the throw below does not leak the converter.
  iconv_close(h);
  if (r == static_cast<std::size_t>(-1)) throw std::runtime_error("windows-1250 conversion failed");
  out.resize(out.size() - out_left);
  return out;
}

// The three texts are built on first use and kept until exit. The benchmarks fetch them before
// their loops, so generation is not timed and the references stay valid.
const std::string& ascii_text() {
  static const std::string s = make_ascii();
  return s;
}
const std::string& polish_utf8() {
  static const std::string s = make_polish_utf8();
  return s;
}
const std::string& polish_1250() {
  // Calls polish_utf8 itself, so the two Polish texts hold the same characters whichever benchmark
  // runs first.
  static const std::string s = to_windows1250(polish_utf8());
  return s;
}

// Call it after the loop, when the iteration count is final. The rate counts input bytes as
// encoded, so the same Polish text counts fewer bytes in windows-1250 than in UTF-8.
void set_bytes(benchmark::State& state, const std::string& input) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}

// The baselines run over each input, so that every figure stands beside plain
// memory work on exactly its own bytes.
void BM_BaselineMemcpy(benchmark::State& state, const std::string& (*input)()) {
  const std::string& in = input();
  // Allocated once outside the loop, so that only the copy is timed.
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the copied bytes as read, so it can't drop the memcpy as a dead
    // store.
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
    // The lines are also freed inside the iteration, so the figure includes allocation and
    // release.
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
  // Checked once before the loop: under another code page the decode below would take a different
  // path and the figure would carry the wrong name.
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

// The second argument becomes the name's suffix, as in BM_BaselineLineCount/ascii. The goals look
// that name up as a string, so a rename has to be made in both places.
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

// The goals: ASCII decode+split at least half the rate of a line count over
// the same bytes; windows-1250 detect+decode at least 150 MB/s.
void goals(const bench::Figures& f) {
  // With a line count at 2,000 MB/s, for example, decode and split must reach 1,000 MB/s.
  bench::at_least("ASCII decode+split, 4 MB", f.mb_per_s("BM_AsciiDecodeTextSplitLines"),
                  f.mb_per_s("BM_BaselineLineCount/ascii"), 0.5, "half", "a line count");
  const auto cp1250 = f.mb_per_s("BM_Windows1250DetectDecode");
  // The figure is absent when the benchmark did not yield one, such as when it is filtered out,
  // and the goal is then reported as unmeasured rather than missed.
  if (!cp1250) {
    bench::goal_unmeasured("windows-1250 detect+decode, 4 MB", "at least 150 MB/s");
  } else {
    bench::goal("windows-1250 detect+decode, 4 MB", bench::mb_per_s(*cp1250), "-", "at least 150 MB/s", *cp1250 >= 150);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
