// HOF files: parse speed of a generated 2 MB file beside decoding and splitting
// the same bytes (goal: at least a third of that figure); a cold depot search
// for a name found nowhere, on a generated installation of 1,000 vehicle and
// 20 map folders, beside reading, decoding and splitting all their HOF files
// in a bare loop (goal: within 1.5 times that).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "goals.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_vehicle/hof.hpp"
#include "ruvo_vehicle/hof_depot.hpp"

namespace {

namespace fs = std::filesystem;
using ruvo_vehicle::hof::Hof;

// A HOF of roughly `size` bytes in the game's usual shape: Windows-1252 text
// with CRLF, termini as blocks and as a list, bus stops, information-system trips.
std::string make_hof(std::size_t size, const std::string& name) {
  std::string s = "[name]\r\n" + name + "\r\n[servicetrip]\r\nBetriebsfahrt\r\n";
  s += "[global_strings]\r\n3\r\nLinie\r\nZiel\r\nGr\xFC\xDF" "e\r\n";
  s += "stringcount_terminus\r\n3\r\nstringcount_busstop\r\n2\r\n";
  for (unsigned i = 0; s.size() < size; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0:
        s += "[addterminus]\r\n" + n + "\r\nM\xFChlenstra\xDF" "e " + n + "\r\nM\xFChlenstr. " + n + "\r\n" + n +
             "\r\n\r\n";
        break;
      case 1:
        s += "[addbusstop]\r\nHaltestelle " + n + "\r\nHst " + n + "\r\nHaltestelle\r\n";
        break;
      case 2:
        s += "[infosystem_trip]\r\n" + std::to_string(10001 + i % 5000) + "\r\n" + n + " -> Zoo\r\n" + n + "\r\n" +
             std::to_string(i % 300) + "\r\n[infosystem_busstop_list]\r\n4\r\nA " + n + "\r\nB " + n + "\r\nC\r\nD\r\n";
        break;
      default:
        s += "[addterminus_list]\r\n\t" + n + "\tZiel " + n + "\tZ " + n + "\tZiel\r\n{ALLEX}\t" + n +
             "\tBetriebshof\tBetriebshof\r\n[end]\r\n[addbusstop_list]\r\nStop " + n + "\tS " + n + "\tStop\r\n[end]\r\n";
        break;
    }
  }
  return s;
}

const std::string& big_hof() {
  static const std::string bytes = make_hof(2'000'000, "Gro\xDF" "stadt");
  return bytes;
}

// Each result is let go only after the next one is made, as a caller that
// holds its files does; otherwise the allocator hands the whole heap back to
// the system at every round and the figures measure page faults.
void BM_DecodeSplitBaseline(benchmark::State& state) {
  const std::string& bytes = big_hof();
  ruvo_cfg::CfgFile kept;
  for (auto _ : state) {
    ruvo_cfg::CfgFile file = ruvo_cfg::CfgFile::from_bytes("big.hof", bytes);
    benchmark::DoNotOptimize(file.lines.size());
    kept = std::move(file);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_HofParse(benchmark::State& state) {
  const std::string& bytes = big_hof();
  Hof kept;
  for (auto _ : state) {
    Hof hof = Hof::parse(ruvo_cfg::CfgFile::from_bytes("big.hof", bytes));
    benchmark::DoNotOptimize(hof.termini.size());
    kept = std::move(hof);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The generated installation, a content root for the whole run, removed at exit.
struct Installation {
  fs::path root;

  Installation() {
    std::string pattern = (fs::temp_directory_path() / "kelvara-bench-hof-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    const auto write = [](const fs::path& path, const std::string& bytes) {
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << bytes;
    };
    for (int m = 0; m < 20; ++m) {
      const fs::path map = root / "maps" / ("Map " + std::to_string(m));
      write(map / "global.cfg", "[name]\r\nMap\r\n");
      for (int h = 0; h < 3; ++h) write(map / ("Betrieb" + std::to_string(h) + ".hof"), make_hof(12'000, "Map hof"));
    }
    for (int v = 0; v < 1000; ++v) {
      const fs::path bus = root / "Vehicles" / ("Bus " + std::to_string(v));
      write(bus / "Bus.bus", "[friendlyname]\r\nBus\r\n");
      write(bus / "Stadtbus.hof", make_hof(6'000, "Stadtbus " + std::to_string(v)));
      write(bus / "Ueberland.HOF", make_hof(6'000, "Ueberland"));
    }
    for (int h = 0; h < 10; ++h) write(root / "HOFs" / ("Shared" + std::to_string(h) + ".hof"), make_hof(12'000, "Shared"));
    ruvo_cfg::add_content_root(root);
  }
  ~Installation() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const Installation& installation() {
  static const Installation inst;
  return inst;
}

bool hof_name(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext.size() == 4 && (ext[1] | 0x20) == 'h' && (ext[2] | 0x20) == 'o' && (ext[3] | 0x20) == 'f';
}

void BM_ReadAllHofsBaseline(benchmark::State& state) {
  const Installation& inst = installation();
  std::size_t bytes = 0;
  for (auto _ : state) {
    ruvo_cfg::content_changed();
    bytes = 0;
    for (const char* top : {"maps", "Vehicles", "HOFs"}) {
      std::vector<fs::path> folders = {inst.root / top};
      if (std::string_view(top) != "HOFs") folders = ruvo_cfg::vfs::read_dir_paths(inst.root / top);
      for (const fs::path& folder : folders) {
        for (const fs::path& p : ruvo_cfg::vfs::read_dir_paths(folder)) {
          if (!hof_name(p)) continue;
          auto data = ruvo_cfg::vfs::read(p);
          if (!data) std::abort();
          bytes += data->size();
          const ruvo_cfg::CfgFile file = ruvo_cfg::CfgFile::from_bytes(p, *data);
          benchmark::DoNotOptimize(file.lines.size());
        }
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_DepotAnywhereCold(benchmark::State& state) {
  (void)installation();
  for (auto _ : state) {
    ruvo_cfg::content_changed();  // every cache starts over
    if (ruvo_vehicle::hof::depot_anywhere("Nirgendwo")) std::abort();
  }
}

BENCHMARK(BM_DecodeSplitBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HofParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllHofsBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepotAnywhereCold)->Unit(benchmark::kMillisecond);

void goals(const bench::Figures& f) {
  bench::at_least("HOF parse of the decoded lines, 2 MB", f.mb_per_s("BM_HofParse"), f.mb_per_s("BM_DecodeSplitBaseline"),
                  1.0 / 3, "a third", "decode+split");
  bench::within("depot search for a missing name, cold", f.ms("BM_DepotAnywhereCold"), f.ms("BM_ReadAllHofsBaseline"), 1.5,
                "reading every HOF in a bare loop");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
