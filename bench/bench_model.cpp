// Model description files: MB/s of reading a generated 4 MB model beside
// decoding and splitting the same bytes, and the time of one mesh with 10,000
// and with 100,000 material blocks (it should grow with the count, not faster).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <string>

#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_model/model.hpp"
#include "goals.hpp"

namespace {

void add(std::string& s, std::initializer_list<std::string_view> lines) {
  for (std::string_view l : lines) s.append(l).append("\r\n");
}

std::string num(unsigned seed) { return std::to_string(seed % 1000) + "," + std::to_string(seed % 97); }

// About 4 MB of a bus model: meshes with materials, texture changes, animations,
// visibility and lights, as a modelling tool writes them.
const std::string& model_bytes() {
  static const std::string bytes = [] {
    std::string s;
    unsigned seed = 7;
    const auto rnd = [&] { return seed = seed * 1103515245u + 12345u; };
    add(s, {"[CTC]", "Paint", "Paints\\Bus", "12", "", "[scripttexture]", "512", "256", "[LOD]", "1.0"});
    for (int i = 0; i < 16; ++i) add(s, {"[interiorlight]", "cabin", "1", "0", "1", "0", "1", "1", "1"});
    for (unsigned i = 0; s.size() < 4'000'000; ++i) {
      const std::string n = std::to_string(i);
      add(s, {"", "[mesh]", "parts\\part_" + n + ".o3d", "[matl]", "body_" + n + ".bmp", "0", "[matl_alpha]", "1",
              "[matl_envmap]", "env.bmp", num(rnd()), "[matl_change]", "body_" + n + ".bmp", "0", "paint_var",
              "[matl_item]", "[matl_alpha]", "2", "[matl]", "glass.bmp", "1", "[matl_noZwrite]",
              "[illumination_interior]", "0", "1", "2", "3"});
      if (i % 3 == 0) {
        add(s, {"[newanim]", "origin_trans", num(rnd()), num(rnd()), num(rnd()), "anim_rot", "door_" + n, "90",
                "maxspeed", "2", "[visible]", "door_open", "1", "||", "[visible_range]", "speed", "0", "20"});
      }
      if (i % 5 == 0) {
        add(s, {"[light_enh]", num(rnd()), num(rnd()), num(rnd()), "1", "1", "1", "0,5", "lights_front", "1", "0",
                "0", "0", "light.bmp", "[spotlight]", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
                "12"});
      }
    }
    return s;
  }();
  return bytes;
}

// One mesh with `count` material blocks: a texture, its settings, a change with
// an item, and now and then a texture selected again.
std::string material_blocks(int count) {
  std::string s = "[mesh]\r\nbody.o3d\r\n";
  for (int i = 0; i < count; ++i) {
    const std::string tex = "tex_" + std::to_string(i) + ".bmp";
    add(s, {"[matl]", tex, "0", "[matl_alpha]", "1", "[matl_envmap]", "env.bmp", "0,5", "[matl_change]", tex, "0",
            "var", "[matl_item]", "[matl_noZwrite]"});
    if (i % 10 == 9) add(s, {"[matl]", "tex_" + std::to_string(i / 2) + ".bmp", "0", "[matl_nodirt]"});
  }
  return s;
}

void BM_DecodeSplit(benchmark::State& state) {
  const std::string& bytes = model_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_cfg::CfgFile::from_bytes("model.cfg", bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// A second baseline: the shared keyword reader stepping from entry to entry over
// the same lines (every line looked at once), building nothing.
void BM_KeywordWalk(benchmark::State& state) {
  const auto file = ruvo_cfg::CfgFile::from_bytes("model.cfg", model_bytes());
  constexpr std::string_view tokens[] = {"origin_trans", "origin_rot_x", "origin_rot_y", "origin_rot_z",
                                         "origin_from_mesh", "anim_rot", "anim_trans", "offset",
                                         "delay", "maxspeed", "||"};
  for (auto _ : state) {
    ruvo_cfg::CfgReader r(file, ruvo_cfg::KeywordMode::Plain, true);
    std::size_t entries = 0;
    while (r.next_entry(tokens).kind != ruvo_cfg::CfgEntry::End) ++entries;
    benchmark::DoNotOptimize(entries);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * model_bytes().size()));
}

// Reads the model once per round. The record is dropped outside the timed part:
// freeing a few hundred megabytes of materials is paid by whoever drops the model.
// One untimed round comes first: the first touch of fresh memory costs far more
// than reading and would only be measured in the first figure.
template <class Read>
void rounds(benchmark::State& state, Read read) {
  benchmark::DoNotOptimize(read());
  for (auto _ : state) {
    ruvo_model::Model m = read();
    benchmark::DoNotOptimize(m);
    state.PauseTiming();
    { const ruvo_model::Model dropped = std::move(m); }
    state.ResumeTiming();
  }
}

// The reader alone, over lines already decoded.
void BM_ModelParse(benchmark::State& state) {
  const auto file = ruvo_cfg::CfgFile::from_bytes("model.cfg", model_bytes());
  rounds(state, [&] { return ruvo_model::Model::parse(file); });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * model_bytes().size()));
}

// What Model::load does after reading the bytes: decode, split, read.
void BM_ModelFromBytes(benchmark::State& state) {
  const std::string& bytes = model_bytes();
  rounds(state, [&] { return ruvo_model::Model::parse(ruvo_cfg::CfgFile::from_bytes("model.cfg", bytes)); });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_MaterialBlocks(benchmark::State& state) {
  const auto file = ruvo_cfg::CfgFile::from_bytes("model.cfg", material_blocks(static_cast<int>(state.range(0))));
  rounds(state, [&] { return ruvo_model::Model::parse(file); });
}

// Medians of five runs each: on a shared machine single runs of the large case
// vary by half their length.
BENCHMARK(BM_DecodeSplit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KeywordWalk)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ModelParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ModelFromBytes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MaterialBlocks)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The goals: the parse at least a sixth of decode+split's MB/s, and 100,000
// material blocks at most 12 times 10,000 (linear, not worse).
void goals(const bench::Figures& f) {
  bench::at_least("model parse of the decoded lines, 4 MB", f.mb_per_s("BM_ModelParse"), f.mb_per_s("BM_DecodeSplit"),
                  1.0 / 6, "a sixth", "decode+split");
  bench::within("one mesh, 100,000 material blocks", f.ms("BM_MaterialBlocks/100000"), f.ms("BM_MaterialBlocks/10000"),
                12, "10,000 blocks");
}

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays in the process, so that each round measures reading and
  // not the kernel handing the same pages out again (costly on virtual machines).
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  return bench::main_with_goals(argc, argv, goals);
}
