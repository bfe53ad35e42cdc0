// Map readers beside the floor of what they read:
// - a generated 5 MB tile parsed, beside decoding and splitting the same bytes
//   (goal: the parse at least an eighth of the split's MB/s);
// - entry points made from the objects of a generated 400-tile map with 20
//   tiles holding an entry-point object, beside reading, decoding and splitting
//   those 400 tiles alone (goal: within twice the time).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_map/global.hpp"
#include "ruvo_map/tile.hpp"

namespace {

namespace fs = std::filesystem;

// Positions as the game writes them: single-precision values.
void put(std::string& out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
  out.append(buf, r.ptr).append("\r\n");
}

void put(std::string& out, std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr).append("\r\n");
}

void line(std::string& out, std::string_view text) { out.append(text).append("\r\n"); }

std::string num(std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A tile in the newest layout: objects, splines with their open lists, and
// attachments, in the proportions of a town tile. `stop` puts one entry-point
// object in the middle.
std::string tile_text(std::size_t bytes, unsigned seed, bool stop) {
  std::mt19937 rnd(seed);
  std::uniform_real_distribution<double> pos(-150.0, 150.0);
  std::string s;
  s.reserve(bytes + 1024);
  line(s, "[version]");
  put(s, std::int64_t{0});
  line(s, "[terrain]");
  bool stop_placed = !stop;
  for (std::int64_t id = 1; s.size() < bytes; ++id) {
    switch (id % 4) {
      case 0:
      case 1: {
        line(s, "[object]");
        line(s, "0");
        const bool here = !stop_placed && s.size() > bytes / 2;
        stop_placed = stop_placed || here;
        line(s, here ? std::string("Sceneryobjects\\Stops\\stop.sco")
                     : "Sceneryobjects\\Trees\\tree_" + num(rnd() % 12) + ".sco");
        put(s, id);
        for (int k = 0; k < 6; ++k) put(s, pos(rnd));
        put(s, std::int64_t{1});
        line(s, "label");
        break;
      }
      case 2:
        line(s, "[spline]");
        line(s, "0");
        line(s, "Splines\\Roads\\road_2lanes.sli");
        put(s, id);
        put(s, id - 4);
        put(s, id + 4);
        for (int k = 0; k < 13; ++k) put(s, pos(rnd));
        line(s, "");
        break;
      default:
        line(s, "[splineAttachement]");
        line(s, "0");
        line(s, "Sceneryobjects\\Posts\\post.sco");
        put(s, id);
        put(s, std::int64_t{3});
        for (int k = 0; k < 8; ++k) put(s, pos(rnd));
        put(s, std::int64_t{0});
        put(s, std::int64_t{0});
        break;
    }
  }
  return s;
}

const std::string& big_tile() {
  static const std::string bytes = tile_text(5'000'000, 1, false);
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
    root = fs::temp_directory_path() / ("kelvara-bench-map-" + num(std::random_device{}()));
    const fs::path folder = root / "maps" / "Bench";
    fs::create_directories(folder);
    fs::create_directories(root / "Sceneryobjects" / "Stops");
    fs::create_directories(root / "Sceneryobjects" / "Trees");
    write(root / "Sceneryobjects" / "Stops" / "stop.sco", "[mesh]\r\nstop.o3d\r\n\r\n[entrypoint]\r\n");
    for (int i = 0; i < 12; ++i) {
      write(root / "Sceneryobjects" / "Trees" / ("tree_" + num(i) + ".sco"), "[mesh]\r\ntree.o3d\r\n");
    }
    std::string global = "[name]\r\nBench\r\n";
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        const std::string name = "tile_" + num(x) + "_" + num(y) + ".map";
        global += "[map]\r\n" + num(x) + "\r\n" + num(y) + "\r\n" + name + "\r\n";
        const int index = y * 20 + x;
        write(folder / name, tile_text(60'000, static_cast<unsigned>(index), index % 20 == 7));
      }
    }
    write(folder / "global.cfg", global);
    ruvo_cfg::add_content_root(root);
    map = *ruvo_map::global::GlobalCfg::load(folder / "global.cfg");
    for (const auto& ref : map.tiles) tile_paths.push_back(ruvo_cfg::resolve_path(folder, ref.file));
  }
  ~BenchMap() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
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

}  // namespace
