// Whole install jobs on 1 GiB inputs, each beside the system tool doing the
// same on the same disk in the same run:
//  - a zip of 2,000 deflated members installed (goal: at least 0.8 times the
//    throughput of `unzip -q` of it);
//  - an inbox folder of 20,000 files installed by moving (goal: within 2 times
//    `cp -al` of it).
// Half of each file is text, half bytes that do not compress.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "goals.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"

// Generates repeatable inputs and times complete install jobs against command-line tools run as
// child processes. The zip is built once and shared by its two benchmarks, while the folder tree
// is made anew for each iteration, because an install by moving uses up its source. Clearing old
// output and making trees happen with the clock paused. Install jobs are started and then polled
// until they stop being active, and their final snapshot decides whether the iteration counts as a
// success.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;

constexpr std::size_t kZipMembers = 2000;
constexpr std::size_t kFolderFiles = 20000;
// Both inputs divide this with rounding down: 536,870 bytes per zip member and 53,687 per folder
// file. Either way the total is 1,073,740,000 bytes, slightly under 1 GiB.
constexpr std::uint64_t kTotal = 1ULL << 30;

// BENCH_DIR selects the disk to measure; without it the system's temporary folder is used. Inputs
// and outputs share this folder, so both sides of a comparison work on the same disk.
const fs::path& work() {
  static const fs::path dir = [] {
    const char* at = std::getenv("BENCH_DIR");
    fs::path d = fs::path(at != nullptr ? at : fs::temp_directory_path().string()) /
                 ("kelvara-bench-install-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The generator is passed by reference, so successive files continue its sequence and get
// different random halves.
std::string file_data(std::size_t size, std::mt19937_64& random) {
  std::string out;
  out.reserve(size);
  while (out.size() < size / 2) out += "[mesh]\r\nmodel\\body.o3d\r\n[matl]\r\ntexture.dds\r\n";
  // The text loop may overshoot, so this trims it to exactly half.
  out.resize(size / 2);
  while (out.size() < size) {
    const std::uint64_t v = random();
    // The last append may be shorter than a word: a 536,870-byte member has 268,435 random bytes,
    // which is 33,554 words and 3 bytes.
    out.append(reinterpret_cast<const char*>(&v), std::min<std::size_t>(8, size - out.size()));
  }
  return out;
}

// Appends the lowest byte first, as zip fields require, whatever the machine's byte order:
// 0x04034b50 in 4 bytes becomes 50 4b 03 04.
void le(std::string& s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A plain zip (no ZIP64: every offset stays below 4 GiB) of deflated members.
const fs::path& zip_file() {
  static const fs::path zip = [] {
    const fs::path p = work() / "Pack.zip";
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 random(7);
    // The central directory follows all members in a zip, so its records are gathered here while
    // the members go straight to the file.
    std::string central;
    std::uint64_t offset = 0;
    const std::size_t size = kTotal / kZipMembers;
    for (std::size_t i = 0; i < kZipMembers; ++i) {
      const std::string name = "Sceneryobjects/Pack/f" + std::to_string(i) + ".sco";
      const std::string data = file_data(size, random);
      // compressBound gives room for the worst case, so a single deflate call with Z_FINISH can
      // complete the member.
      std::string packed(compressBound(data.size()), '\0');
      z_stream zs{};
      // Negative window bits produce raw deflate data without zlib's header and checksum, which is
      // the form zip method 8 stores.
      deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      zs.avail_in = static_cast<uInt>(data.size());
      zs.next_out = reinterpret_cast<Bytef*>(packed.data());
      zs.avail_out = static_cast<uInt>(packed.size());
      deflate(&zs, Z_FINISH);
      // total_out is the real compressed length, and the headers below take their size field from
      // the shortened string.
      packed.resize(zs.total_out);
      deflateEnd(&zs);
      // Zip stores the checksum of the uncompressed data, not of the packed bytes.
      const std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
      std::string local;
      // The local header is 30 fixed bytes and then the name. Checksum and sizes are already
      // known, so they go here and no data descriptor has to follow the member.
      le(local, 0x04034b50, 4), le(local, 20, 2), le(local, 0, 2), le(local, 8, 2), le(local, 0, 4);
      le(local, crc, 4), le(local, packed.size(), 4), le(local, data.size(), 4), le(local, name.size(), 2), le(local, 0, 2);
      local += name;
      // The central record repeats the local fields and adds the member's position. The high byte
      // 3 in 0x031e marks a Unix host, which lets the file mode sit in the upper half of the
      // attributes below.
      le(central, 0x02014b50, 4), le(central, 0x031e, 2), le(central, 20, 2), le(central, 0, 2), le(central, 8, 2);
      le(central, 0, 4), le(central, crc, 4), le(central, packed.size(), 4), le(central, data.size(), 4);
      le(central, name.size(), 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2);
      // Must be written before offset advances, since it points at this member's own local header.
      // The first is at 0; the second is at 56 plus the first's packed size, from 30 header bytes
      // and a 26-byte name.
      le(central, 0100644U << 16, 4), le(central, offset, 4);
      central += name;
      out << local << packed;
      offset += local.size() + packed.size();
    }
    std::string end;
    le(end, 0x06054b50, 4), le(end, 0, 2), le(end, 0, 2), le(end, kZipMembers, 2), le(end, kZipMembers, 2);
    // After the loop, offset is the length of all members together, which is where the central
    // directory begins.
    le(end, central.size(), 4), le(end, offset, 4), le(end, 0, 2);
    out << central << end;
    return p;
  }();
  return zip;
}

// Seeding afresh in each call gives both folder benchmarks identical trees.
void make_folder(const fs::path& top) {
  std::mt19937_64 random(11);
  const std::size_t size = kTotal / kFolderFiles;
  for (std::size_t i = 0; i < kFolderFiles; ++i) {
    // Each Set folder takes 500 files, so there are 40; file 1234 goes to Set2/f1234.sco.
    const fs::path p = top / "Sceneryobjects" / ("Set" + std::to_string(i / 500)) / ("f" + std::to_string(i) + ".sco");
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << file_data(size, random);
  }
}

// Runs a program found through PATH and waits for it. Returns its exit code, or -1 if it did not
// start or was ended by a signal. The list must not be empty, because its first string names the
// program.
int spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Turns the background job into a blocking call. Polling every 5 ms can add about that much to the
// measured time, which is little beside a 1 GiB install.
install::Progress install_once(const fs::path& content, const fs::path& source, bool from_inbox) {
  const auto job = install::start(content, std::nullopt, source, install::InstallMode::Extract, from_inbox);
  while (job->is_active()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return job->snapshot();
}

void BM_InstallZip(benchmark::State& state) {
  const fs::path& zip = zip_file();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path content = work() / "content";
    fs::remove_all(content);
    fs::create_directories(content);
    state.ResumeTiming();
    const install::Progress p = install_once(content, zip, false);
    if (p.state != "done") state.SkipWithError(p.message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

// The baseline: unzip of the same archive onto the same disk.
void BM_UnzipProgram(benchmark::State& state) {
  const fs::path& zip = zip_file();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path out = work() / "unzipped";
    // With old output in place, unzip would ask about overwriting instead of simply unpacking.
    fs::remove_all(out);
    state.ResumeTiming();
    if (spawn({"unzip", "-q", zip.string(), "-d", out.string()}) != 0) state.SkipWithError("unzip failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_InstallInboxFolder(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path content = work() / "content";
    fs::remove_all(content);
    fs::create_directories(content / "Mods");
    // The source sits inside the content folder, so the install can move files without crossing to
    // another disk.
    make_folder(content / "Mods" / "Big");
    ::sync();  // a folder dropped earlier: its data is on the disk
    state.ResumeTiming();
    const install::Progress p = install_once(content, content / "Mods" / "Big", true);
    if (p.state != "done") state.SkipWithError(p.message.c_str());
  }
}

// The baseline: hard-linking the same kind of folder on the same disk.
void BM_CopyHardLinks(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path from = work() / "folder";
    const fs::path to = work() / "linked";
    fs::remove_all(from);
    // If the target already existed, cp would put the tree inside it instead of creating it under
    // that name.
    fs::remove_all(to);
    make_folder(from);
    ::sync();
    state.ResumeTiming();
    if (spawn({"cp", "-al", from.string(), to.string()}) != 0) state.SkipWithError("cp failed");
  }
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    fs::remove_all(work(), ignored);
  }
} cleanup;

}  // namespace

// Wall time covers work done outside the benchmark thread, and the fixed count limits how often a
// 1 GiB input is processed.
BENCHMARK(BM_InstallZip)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_UnzipProgram)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_InstallInboxFolder)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CopyHardLinks)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

namespace {

void goals(const bench::Figures& f) {
  // At least 0.8 times unzip's throughput: at most 1/0.8 of its time.
  bench::within("installing a zip of 2,000 members, 1 GiB", f.ms("BM_InstallZip"), f.ms("BM_UnzipProgram"), 1 / 0.8,
                "unzip -q");
  // The limit compares times directly: if cp -al takes 1 s, the install may take 2 s.
  bench::within("installing an inbox folder of 20,000 files", f.ms("BM_InstallInboxFolder"), f.ms("BM_CopyHardLinks"), 2,
                "cp -al");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
