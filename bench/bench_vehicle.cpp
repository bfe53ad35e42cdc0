// The vehicle reader's speed on a large file with every block kind, beside
// decoding and splitting the same bytes (goal: at least an eighth of that
// rate); and which vehicles a folder of coupled vehicles offers, beside
// loading the same files one by one (with the system calls each costs per
// file; goal: within 1.5x).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ruvo_cfg/text.hpp"
#include "ruvo_vehicle/vehicle.hpp"
#include "goals.hpp"
#include "syscall_count.hpp"

namespace {

namespace fs = std::filesystem;
using ruvo_vehicle::Vehicle;

// A scratch folder for the run, removed at exit.
struct Scratch {
  fs::path root;
  Scratch() {
    // The process id keeps two runs at the same time out of each other's files.
    root = fs::temp_directory_path() / ("kelvara-bench-vehicle-" + std::to_string(::getpid()));
    fs::create_directories(root);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const Scratch& scratch() {
  static const Scratch s;
  return s;
}

// Creates missing parent folders and replaces an existing file. Binary mode writes the bytes as
// given, so the `\r\n` line ends stay as they are.
void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// One value line with a decimal comma. The whole part lies between -1000 and 999 and the fraction
// is not padded: seed 12345 gives "-655,345" and seed 7 gives "-993,7".
std::string number(unsigned seed) {
  return std::to_string(static_cast<int>(seed % 2000) - 1000) + "," + std::to_string(seed % 1000) + "\r\n";
}

// One bus as the game's files hold one: most lines are the values of cameras,
// axles, attachments and bodies; then every other entry kind once, the
// launcher's own blocks included. `i` varies the numbers.
std::string every_block(unsigned i) {
  // Unsigned arithmetic wraps around at 32 bits by definition, so a large `i` is no problem here
  // or in the step below. The seed depends on `i` alone.
  unsigned seed = i * 2654435761U;
  // Each call moves the shared seed on and then formats it. For i = 0 the seed starts at 0, so the
  // first call yields 12345 and the line "-655,345".
  const auto next = [&] { return number(seed = seed * 1103515245U + 12345U); };
  std::string s;
  s += "[friendlyname]\r\nKelvara\r\nCity " + std::to_string(i) + "\r\nDepot blue\r\n";
  s += "[description]\r\nA city bus, round " + std::to_string(i) + ".\r\nSecond line.\r\n[end]\r\n";
  s += "[number]\r\nnumbers.txt\r\n[registration_list]\r\nplates.txt\r\nB-\r\n\r\n";
  s += "[model]\r\nmodel\\model.cfg\r\n[sound]\r\nsound\\sound.cfg\r\n[paths]\r\nmodel\\paths.cfg\r\n";
  s += "[varnamelist]\r\n2\r\nscript\\vars.txt\r\nscript\\more_vars.txt\r\n";
  s += "[script]\r\n1\r\nscript\\main.osc\r\n[constfile]\r\n1\r\nscript\\const.txt\r\n";
  // Twelve driver cameras and, further down, eight passenger cameras of seven values each: 140
  // number lines, the largest share of a block.
  for (int k = 0; k < 12; ++k) {
    s += "[add_camera_driver]\r\n";
    for (int v = 0; v < 7; ++v) s += next();
  }
  s += "[view_schedule]\r\n[set_camera_std]\r\n0\r\n";
  for (int k = 0; k < 8; ++k) {
    s += "[add_camera_pax]\r\n";
    for (int v = 0; v < 7; ++v) s += next();
  }
  s += "[add_camera_reflexion_2]\r\n";
  for (int v = 0; v < 8; ++v) s += next();
  s += "[mass]\r\n" + next() + "[momentofintertia]\r\n" + next() + next() + next();
  s += "[cog]\r\n" + next() + next() + next() + "[boundingbox]\r\n";
  for (int v = 0; v < 6; ++v) s += next();
  // Three axles written with a name line before each value. The `k % 2` gives the last of the
  // eight values as 0, 1, 0.
  for (int k = 0; k < 3; ++k) {
    s += "[newachse]\r\nachse_long\r\n" + next() + "achse_maxwidth\r\n" + next() + "achse_minwidth\r\n" + next();
    s += "achse_raddurchmesser\r\n" + next() + "achse_feder\r\n" + next() + "achse_maxforce\r\n" + next();
    s += "achse_daempfer\r\n" + next() + "achse_antrieb\r\n" + std::to_string(k % 2) + "\r\n";
  }
  // The same block with eight bare values and no names, so both layouts are parsed.
  s += "[newachse]\r\n-4.2\r\n2.1\r\n1.6\r\n0.95\r\n300000\r\n400000\r\n20000\r\n0\r\n";
  for (int k = 0; k < 6; ++k) {
    s += "[new_attachment]\r\nattach_trans\r\n" + next() + next() + next() + "attach_rot_z\r\n" + next();
  }
  // Decimal commas and decimal points are mixed on purpose from here on, and some lines carry a
  // unit or a trailing `//` remark, so these spellings are part of what is timed.
  s += "[coupling_front]\r\n0\r\n6\r\n0,5\r\n[couple_back]\r\nrear.rvh\r\ntrue\r\n";
  s += "[control_cable_front]\r\na\r\nb\r\nc\r\nd\r\ne\r\n";
  s += "[rail_power]\r\nwire\r\n[rail_traction]\r\npoint 0 300\r\npoint 36 200 // full field\r\npower_kw 250 kW\r\n";
  s += "[rail_brake]\r\ntype ep\r\nservice 1,1\r\nemergency 2\r\n[rail_coupler]\r\ntype buffers\r\nslack 0.1\r\n";
  s += "[suspension]\r\naxle 1\r\ntype leaf\r\nfriction 900\r\n";
  s += "[trolley_pole]\r\nbase 0.35 -1 3\r\nside left\r\nretriever yes\r\n[trolley_rheostat]\r\nsteps 14\r\n";
  s += "field_steps 0.8 0,6\r\n[trolley_async]\r\nmax_force 30000\r\n[trolley_battery]\r\nkwh 4\r\n";
  s += "[trolley_vars]\r\ndirection Dir\r\n[trolley_aux]\r\n2,5\r\n[trolley_none]\r\n";
  // Ends with a block of an unknown name and a second `[mass]` between the disabling and enabling
  // markers, which brings both cases into each round.
  s += "[bus_transport]\r\n[my_own_block]\r\nkept as unknown\r\n-<DISABLED>-\r\n[mass]\r\n9\r\n-<ENABLED>-\r\n";
  return s;
}

// Only a name: big.bus is not written, since its text goes to the reader from memory. Its folder
// matters, because the script files named in the text are put there.
const fs::path& big_vehicle_path() {
  static const fs::path path = scratch().root / "Big" / "big.bus";
  return path;
}

// Made once, at the first call. That call also writes the script files, so make it before any
// timed parse.
const std::string& big_vehicle_bytes() {
  static const std::string bytes = [] {
    std::string s;
    // Whole blocks are added until the limit is passed, so the text ends at a block's end, less
    // than one block above 5,000,000 bytes. `i` differs in each block, so the numbers do too.
    for (unsigned i = 0; s.size() < 5'000'000; ++i) s += every_block(i);
    // The referenced files exist, as in an installed vehicle.
    const fs::path folder = big_vehicle_path().parent_path();
    // Empty files are enough to make these paths exist.
    for (const char* f : {"script/vars.txt", "script/more_vars.txt", "script/main.osc", "script/const.txt"}) {
      write(folder / f, "");
    }
    return s;
  }();
  return bytes;
}

void BM_DecodeSplitBaseline(benchmark::State& state) {
  const std::string& bytes = big_vehicle_bytes();
  // Decoding and splitting alone, without a Vehicle. The goal sets the reader's rate against this
  // one.
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_cfg::CfgFile::from_bytes(big_vehicle_path(), bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The reader over the lines the baseline makes.
void BM_VehicleParse(benchmark::State& state) {
  const std::string& bytes = big_vehicle_bytes();
  // Decoded once ahead of the loop and kept for all passes, so the timed part is the reader alone.
  const ruvo_cfg::CfgFile file = ruvo_cfg::CfgFile::from_bytes(big_vehicle_path(), bytes);
  for (auto _ : state) benchmark::DoNotOptimize(Vehicle::parse(file));
  // The rate is counted in raw file bytes, although the reader works on decoded lines here, so
  // that it can be compared directly with the baseline's.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Decoding and splitting included, as a load does it.
void BM_VehicleParseFromBytes(benchmark::State& state) {
  const std::string& bytes = big_vehicle_bytes();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Vehicle::parse(ruvo_cfg::CfgFile::from_bytes(big_vehicle_path(), bytes)));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// 1,000 front vehicles, each naming its own rear part; the rear parts have a
// front coupling, so only the fronts are offered.
const std::vector<fs::path>& coupled_folder() {
  // The files are written once, in front of the first benchmark that asks for them, and both
  // benchmarks then read the same 2,000 paths.
  static const std::vector<fs::path> files = [] {
    std::vector<fs::path> out;
    const fs::path folder = scratch().root / "Vehicles" / "Articulated";
    for (int i = 0; i < 1000; ++i) {
      const std::string id = std::to_string(i);
      const fs::path front = folder / ("front_" + id + ".bus");
      const fs::path rear = folder / ("rear_" + id + ".bus");
      // This block comes after the `[couple_back]` that every_block already holds. It spells the
      // rear part in capitals while the file is named in small letters, so on a case-sensitive
      // file system the name has to be matched without regard to case.
      write(front, every_block(static_cast<unsigned>(i)) + "[couple_back]\r\nREAR_" + id + ".bus\r\n");
      // Front and rear of a pair share `i`, so they differ only by the block added to the front.
      write(rear, every_block(static_cast<unsigned>(i)));
      // Fronts and rears alternate in the list: front_0, rear_0, front_1 and so on.
      out.push_back(front);
      out.push_back(rear);
    }
    return out;
  }();
  return files;
}

// Loads each file on its own and keeps nothing, so no work is shared between files. Both the timed
// loop and the system call count use it, which keeps them about the same work.
void load_each(const std::vector<fs::path>& files) {
  for (const fs::path& f : files) benchmark::DoNotOptimize(Vehicle::load(f));
}

void BM_LoadEachBaseline(benchmark::State& state) {
  const auto& files = coupled_folder();
  // Counted outside the timed loop. It is static because the benchmark library may enter this
  // function several times while it settles the number of passes, and one count is enough.
  static const double calls = bench::count_syscalls([&] { load_each(files); }, 1, 1).all;
  for (auto _ : state) load_each(files);
  // Divided by all 2,000 files, fronts and rears alike. The benchmark below does the same, so the
  // two counters can be read side by side.
  state.counters["syscalls/file"] = calls / static_cast<double>(files.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
}

void BM_OfferedVehicles(benchmark::State& state) {
  const auto& files = coupled_folder();
  // Also counted once and untimed, with the same settings as the baseline.
  static const double calls =
      bench::count_syscalls([&] { benchmark::DoNotOptimize(ruvo_vehicle::offered_vehicles(files)); }, 1, 1).all;
  std::size_t offered = 0;
  for (auto _ : state) {
    const auto list = ruvo_vehicle::offered_vehicles(files);
    // Kept from the last pass to be shown as a counter; a change in it tells that the selection
    // changed and not just its speed.
    offered = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["offered"] = static_cast<double>(offered);
  state.counters["syscalls/file"] = calls / static_cast<double>(files.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
}

BENCHMARK(BM_DecodeSplitBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VehicleParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VehicleParseFromBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEachBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfferedVehicles)->Unit(benchmark::kMillisecond);

// The first goal compares rates, where higher is better: with a baseline of 800 MB/s the reader
// must reach 100. The second compares times, where lower is better: if loading each file takes 200
// ms, the offered list may take 300.
void goals(const bench::Figures& f) {
  bench::at_least("vehicle parse of the decoded lines, 5 MB", f.mb_per_s("BM_VehicleParse"),
                  f.mb_per_s("BM_DecodeSplitBaseline"), 1.0 / 8, "an eighth", "decode+split");
  bench::within("offered vehicles of 2,000 coupled files", f.ms("BM_OfferedVehicles"), f.ms("BM_LoadEachBaseline"), 1.5,
                "loading each alone");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
