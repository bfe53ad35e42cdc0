// Lines per second of the keyword reader walking a map-like tile file, beside a
// plain count of the line ends of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/text.hpp"

namespace {

using namespace ruvo_cfg;

// Decimal text with a comma, as the game's German tools write it.
void number(std::string& out, unsigned seed, int scale) {
  const int whole = static_cast<int>(seed % 20000) - 10000;
  out += std::to_string(whole / scale);
  out += ',';
  out += std::to_string(seed % 1000);
  out += "\r\n";
}

// About 10 MB of a tile file: objects, splines with attachments, some comment
// text and a few entries no reader knows.
const std::string& map_bytes() {
  static const std::string bytes = [] {
    std::string s;
    s.reserve(10'500'000);
    unsigned seed = 12345;
    const auto rnd = [&] { return seed = seed * 1103515245u + 12345u; };
    s += "Version:\r\n14\r\n\r\n[map_light]\r\n0,8\r\n\r\n";
    for (unsigned i = 0; s.size() < 10'000'000; ++i) {
      switch (i % 5) {
        case 0:
        case 1:
          s += "[object]\r\n0\r\nSceneryobjects\\Straßenlampen\\Lampe_";
          s += std::to_string(rnd() % 40);
          s += ".sco\r\n";
          s += std::to_string(i) + "\r\n";
          for (int k = 0; k < 6; ++k) number(s, rnd(), 1 + k % 3);
          s += "0\r\n1\r\n\r\n";
          break;
        case 2:
          s += "[spline]\r\n0\r\nSplines\\Straße\\Landstrasse_2spur.sli\r\n";
          s += std::to_string(i) + "\r\n" + std::to_string(i - 1) + "\r\n-1\r\n";
          for (int k = 0; k < 9; ++k) number(s, rnd(), 10);
          s += "TRUE\r\n\r\n";
          break;
        case 3:
          s += "[splineAttachement]\r\n0\r\nSceneryobjects\\Leitpfosten\\Leitpfosten.sco\r\n";
          s += std::to_string(i) + "\r\n";
          for (int k = 0; k < 4; ++k) number(s, rnd(), 100);
          s += "\r\n";
          break;
        default:
          s += "Kommentar: Abschnitt ";
          s += std::to_string(i);
          s += " der Landstraße, bitte nicht verändern\r\n[unknown_block]\r\nwhatever\r\n\r\n";
          break;
      }
    }
    return s;
  }();
  return bytes;
}

const CfgFile& map_file() {
  static const CfgFile file = CfgFile::from_bytes("tile_0_0.map", map_bytes());
  return file;
}

// What a tile reader does: find each entry, read its parameters by type.
void BM_KeywordReader(benchmark::State& state) {
  const CfgFile& file = map_file();
  for (auto _ : state) {
    CfgReader r(file);
    double sum = 0;
    std::size_t entries = 0;
    for (CfgEntry e = r.next_entry({"Version:", "[end]"}); e.kind != CfgEntry::End;
         e = r.next_entry({"Version:", "[end]"})) {
      ++entries;
      if (e.is_keyword("object")) {
        sum += r.i32();
        benchmark::DoNotOptimize(r.str());
        sum += static_cast<double>(r.usize());
        for (int k = 0; k < 6; ++k) sum += r.f64();
        sum += r.boolean();
        sum += r.i32();
      } else if (e.is_keyword("spline")) {
        sum += r.i32();
        benchmark::DoNotOptimize(r.word());
        sum += r.i32() + r.i32() + r.i32();
        for (int k = 0; k < 9; ++k) sum += r.f32();
        sum += r.boolean();
      } else if (e.is_keyword("splineattachement")) {
        sum += r.i32();
        benchmark::DoNotOptimize(r.str());
        sum += r.i32();
        for (int k = 0; k < 4; ++k) sum += r.f64();
      } else if (e.is_word("Version:")) {
        sum += r.i32();
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * file.lines.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * map_bytes().size()));
}

// Baseline: counting the line ends of the same bytes.
void BM_LineCountBaseline(benchmark::State& state) {
  const std::string& bytes = map_bytes();
  const std::size_t lines = map_file().lines.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::count(bytes.begin(), bytes.end(), '\n'));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_LineCountBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeywordReader)->Unit(benchmark::kMillisecond);

}  // namespace
