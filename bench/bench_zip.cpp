// Opening and indexing a zip archive of 100,000 members (goal: under 200 ms),
// beside `unzip -l` listing the same file in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "goals.hpp"
#include "ruvo_cfg/zip.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kMembers = 100000;

void put(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Stored members laid out like a large content pack: many vehicles and
// sceneries, a handful of files in each folder.
std::string build_archive() {
  std::string file;
  std::string central;
  for (int i = 0; i < kMembers; ++i) {
    const std::string name = (i % 3 == 0 ? "BigPack/Vehicles/Bus" : "BigPack/Sceneryobjects/Town") +
                             std::to_string(i / 12) + "/model/part" + std::to_string(i) + ".cfg";
    const std::string data = "[mesh]\r\n" + std::to_string(i) + "\r\n";
    const auto crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    const std::uint64_t offset = file.size();
    put(file, 0x04034b50, 4);
    put(file, 20, 2);
    put(file, 0, 2);
    put(file, 0, 2);
    put(file, 0, 4);
    put(file, crc, 4);
    put(file, data.size(), 4);
    put(file, data.size(), 4);
    put(file, name.size(), 2);
    put(file, 0, 2);
    file += name;
    file += data;

    put(central, 0x02014b50, 4);
    put(central, 0x031e, 2);
    put(central, 20, 2);
    put(central, 0, 2);
    put(central, 0, 2);
    put(central, 0, 4);
    put(central, crc, 4);
    put(central, data.size(), 4);
    put(central, data.size(), 4);
    put(central, name.size(), 2);
    put(central, 0, 2);
    put(central, 0, 2);
    put(central, 0, 2);
    put(central, 0, 2);
    put(central, 0, 4);
    put(central, offset, 4);
    central += name;
  }
  const std::uint64_t central_at = file.size();
  file += central;
  // 100,000 members need the ZIP64 count; the classic record says "see there".
  const std::uint64_t record_at = file.size();
  put(file, 0x06064b50, 4);
  put(file, 44, 8);
  put(file, 45, 2);
  put(file, 45, 2);
  put(file, 0, 4);
  put(file, 0, 4);
  put(file, kMembers, 8);
  put(file, kMembers, 8);
  put(file, central.size(), 8);
  put(file, central_at, 8);
  put(file, 0x07064b50, 4);
  put(file, 0, 4);
  put(file, record_at, 8);
  put(file, 1, 4);
  put(file, 0x06054b50, 4);
  put(file, 0, 4);
  put(file, 0xFFFF, 2);
  put(file, 0xFFFF, 2);
  put(file, central.size(), 4);
  put(file, central_at, 4);
  put(file, 0, 2);
  return file;
}

// Written beside the benchmark program, in the build folder, and removed at
// exit (the path is never freed, so that it outlives static destruction).
const fs::path* archive_path = nullptr;

void remove_archive() {
  std::error_code ec;
  fs::remove(*archive_path, ec);
}

const fs::path& archive() {
  if (archive_path == nullptr) {
    archive_path = new fs::path(fs::read_symlink("/proc/self/exe").parent_path() / "bench_zip-100k.zip");
    const std::string bytes = build_archive();
    std::ofstream(*archive_path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::atexit(remove_archive);
  }
  return *archive_path;
}

// A mounted archive lives as long as the program, so releasing one is not timed.
void BM_ZipArchiveOpen(benchmark::State& state) {
  // Made before the first timed round: the archive's generation is no part of opening it.
  const fs::path& file = archive();
  std::size_t members = 0;
  for (auto _ : state) {
    auto za = ruvo_cfg::vfs::ZipArchive::open(file);
    if (!za) {
      state.SkipWithError(ruvo_cfg::err(za.error()).c_str());
      return;
    }
    members = (*za)->entries().size();
    state.PauseTiming();
    za->reset();
    state.ResumeTiming();
  }
  state.counters["members"] = static_cast<double>(members);
}
BENCHMARK(BM_ZipArchiveOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Baseline: the Info-ZIP lister reading the same central directory.
void BM_UnzipListBaseline(benchmark::State& state) {
  const std::string file = archive().string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("unzip"), const_cast<char*>("-l"), const_cast<char*>(file.c_str()), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "unzip", &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("unzip is missing: no baseline (scripts/install-deps installs it)");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
      state.SkipWithError("unzip is missing: no baseline (scripts/install-deps installs it)");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_UnzipListBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void goals(const bench::Figures& f) {
  bench::under("opening a zip of 100,000 members", f.ms("BM_ZipArchiveOpen"), 200);
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
