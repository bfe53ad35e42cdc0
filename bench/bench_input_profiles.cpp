// Controls profiles at the size of a keen player.
//
// A switch between two profiles of 64 KiB files each (saving the active one,
// placing the other, writing the index) beside `cp` of the same two files
// (goal: within 3x). The overview with 200 profiles beside a bare listing of
// the profiles folder (goal: within 2x).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "goals.hpp"
#include "ruvo_launcher_lib/player/input_profiles.hpp"

namespace {

namespace fs = std::filesystem;
namespace ip = ruvo_launcher_lib::input_profiles;

// The process id keeps parallel runs apart: "switch" in process 4242 gives
// kelvara-bench-switch-4242. Leftovers under the same name are cleared first, so a benchmark
// starts from an empty folder. The caller removes it afterwards.
fs::path bench_folder(const char* name) {
  fs::path p = fs::temp_directory_path() / fmt::format("kelvara-bench-{}-{}", name, ::getpid());
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Makes the parent folders itself, so callers can name a deep path in a tree that does not exist
// yet.
void write(const fs::path& p, char fill, std::size_t size) {
  fs::create_directories(p.parent_path());
  const std::string bytes(size, fill);
  if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

void BM_SwitchTwoProfiles(benchmark::State& state) {
  const fs::path inputs = bench_folder("switch");
  for (const char* name : {"a", "b"}) {
    // The profile's letter is also the fill byte, so the files of "a" and "b" differ in every
    // byte.
    write(inputs / "profiles" / name / "keyboard.cfg", name[0], 65536);
    write(inputs / "profiles" / name / "gamectrler.cfg", name[0], 65536);
  }
  (void)ip::write(inputs, {"a", std::nullopt, {}});
  // The files in use hold the bytes of profile "a", matching the index written just above, so the
  // first switch starts from a consistent state.
  write(inputs / "keyboard.cfg", 'a', 65536);
  write(inputs / "gamectrler.cfg", 'a', 65536);
  bool to_b = true;
  for (auto _ : state) {
    // The target alternates b, a, b and so on, so each iteration leaves the profile the previous
    // one made active. Asking for the same one twice would not measure a real switch.
    auto done = ip::switch_in(inputs, std::nullopt, to_b ? "b" : "a");
    if (!done) state.SkipWithError(done.error().message.c_str());
    to_b = !to_b;
  }
  fs::remove_all(inputs);
}
BENCHMARK(BM_SwitchTwoProfiles)->Unit(benchmark::kMicrosecond);

void BM_BaselineCpTwoFiles(benchmark::State& state) {
  const fs::path d = bench_folder("cp");
  write(d / "src" / "keyboard.cfg", 'a', 65536);
  write(d / "src" / "gamectrler.cfg", 'a', 65536);
  fs::create_directories(d / "dst");
  // Built before the loop so that formatting is not timed. The quotes let the temporary path
  // contain spaces. The measured time includes starting a shell and cp.
  const std::string command =
      fmt::format("cp '{0}/src/keyboard.cfg' '{0}/src/gamectrler.cfg' '{0}/dst/'", d.string());
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  }
  fs::remove_all(d);
}
BENCHMARK(BM_BaselineCpTwoFiles)->Unit(benchmark::kMicrosecond);

void BM_ListTwoHundredProfiles(benchmark::State& state) {
  const fs::path inputs = bench_folder("list");
  // The folders run from "Profile 0" to "Profile 199", so the three profiles named in the index
  // below all exist.
  for (int i = 0; i < 200; ++i) fs::create_directories(inputs / "profiles" / fmt::format("Profile {}", i));
  (void)ip::write(inputs, {"Profile 1", "Profile 2", {{"vehicles/a.bus", "Profile 3"}}});
  for (auto _ : state) benchmark::DoNotOptimize(ip::list_in(inputs));
  fs::remove_all(inputs);
}
BENCHMARK(BM_ListTwoHundredProfiles)->Unit(benchmark::kMicrosecond);

void BM_BaselineListFolder(benchmark::State& state) {
  const fs::path inputs = bench_folder("bare");
  for (int i = 0; i < 200; ++i) fs::create_directories(inputs / "profiles" / fmt::format("Profile {}", i));
  for (auto _ : state) {
    std::size_t n = 0;
    // Asking for the type of each entry makes the baseline tell folders from files; n ends at 200.
    for (const auto& entry : fs::directory_iterator(inputs / "profiles")) n += entry.is_directory();
    benchmark::DoNotOptimize(n);
  }
  fs::remove_all(inputs);
}
BENCHMARK(BM_BaselineListFolder)->Unit(benchmark::kMicrosecond);

// Each limit is a multiple of the baseline from the same run: if cp takes 1 ms, the switch may
// take 3 ms.
void goals(const bench::Figures& f) {
  bench::within("switch between two controls profiles", f.ms("BM_SwitchTwoProfiles"), f.ms("BM_BaselineCpTwoFiles"), 3,
                "cp of the two files");
  bench::within("overview of 200 controls profiles", f.ms("BM_ListTwoHundredProfiles"), f.ms("BM_BaselineListFolder"), 2,
                "a bare listing of the folder");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
