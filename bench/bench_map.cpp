// Map readers beside the floor of what they read:
// - a generated 5 MB tile parsed, beside decoding and splitting the same bytes
//   (goal: the parse at least an eighth of the split's MB/s);
// - entry points made from the objects of a generated 400-tile map with 20
//   tiles holding an entry-point object, beside reading, decoding and splitting
//   those 400 tiles alone (goal: within twice the time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "goals.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_map/global.hpp"
#include "ruvo_map/tile.hpp"
#include "ruvo_testing/content.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;

const std::string& big_tile() {
  static const std::string bytes = content::town_tile(5'000'000, 1, false);
  return bytes;
}

void BM_TileDecodeSplitBaseline(benchmark::State& state) {
  const std::string& bytes = big_tile();
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_cfg::CfgFile::from_bytes("tile_0_0.map", bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_TileParse(benchmark::State& state) {
  const std::string& bytes = big_tile();
  const ruvo_cfg::CfgFile file = ruvo_cfg::CfgFile::from_bytes("tile_0_0.map", bytes);
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_map::tile::Tile::parse(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// A 20 x 20 map in a content root of its own, removed at exit.
struct BenchMap {
  fs::path root;
  ruvo_map::global::GlobalCfg map;
  std::vector<fs::path> tile_paths;

  BenchMap() {
    root = fs::temp_directory_path() / ("kelvara-bench-map-" + content::num(std::int64_t{std::random_device{}()}));
    content::write_town_objects(root);
    content::MapFolder m;
    m.folder = "Bench";
    m.global.name = "Bench";
    m.global.tiles = content::square_of_tiles(20);
    for (std::size_t index = 0; index < m.global.tiles.size(); ++index) {
      m.tiles[m.global.tiles[index].file] = content::town_tile(60'000, static_cast<unsigned>(index), index % 20 == 7);
    }
    const fs::path folder = content::write_map(root, m);
    ruvo_cfg::add_content_root(root);
    map = *ruvo_map::global::GlobalCfg::load(folder / "global.cfg");
    for (const auto& ref : map.tiles) tile_paths.push_back(ruvo_cfg::resolve_path(folder, ref.file));
  }
  ~BenchMap() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

BenchMap& bench_map() {
  static BenchMap m;
  return m;
}

void BM_ReadSplitTilesBaseline(benchmark::State& state) {
  const BenchMap& m = bench_map();
  for (auto _ : state) {
    for (const fs::path& p : m.tile_paths) benchmark::DoNotOptimize(ruvo_cfg::CfgFile::read(p));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.tile_paths.size()));
}

void BM_AddObjectEntryPoints(benchmark::State& state) {
  const BenchMap& m = bench_map();
  std::size_t added = 0;
  for (auto _ : state) {
    ruvo_map::global::GlobalCfg g = m.map;
    added = g.add_object_entry_points();
    benchmark::DoNotOptimize(g);
  }
  state.counters["entry_points"] = static_cast<double>(added);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.tile_paths.size()));
}

BENCHMARK(BM_TileDecodeSplitBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSplitTilesBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddObjectEntryPoints)->Unit(benchmark::kMillisecond);

void goals(const bench::Figures& f) {
  bench::at_least("tile parse of a 5 MB tile", f.mb_per_s("BM_TileParse"), f.mb_per_s("BM_TileDecodeSplitBaseline"),
                  1.0 / 8, "an eighth", "decode+split");
  bench::within("entry points of a 400-tile map", f.ms("BM_AddObjectEntryPoints"), f.ms("BM_ReadSplitTilesBaseline"), 2,
                "reading and splitting the tiles");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
