// Unpacking a 512 MiB 7z archive of 2,000 files into staging (goal: at least
// 0.7 times the throughput of `7zz x`), beside `7zz x` of the same file in the
// same run. The archive is made once with libarchive's writer (LZMA2, one
// stream, so neither side can split the decoding); half of each file is text,
// half bytes that do not compress, much like a mod's textures and configs.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "goals.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/source.hpp"

// Builds one archive on first use and has both the install code and an external program unpack
// that same file. Both benchmarks fetch the archive before their loops, so making it is not timed.
// Each iteration unpacks into a folder that is then deleted with the clock paused, so the next one
// starts without old output. Both count unpacked bytes, and goals turns the throughput target into
// a limit on time.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;

constexpr int kFiles = 2000;
// The division rounds down: 536,870,912 / 2000 gives 268,435 bytes, so the files total 912 bytes
// less than 512 MiB.
constexpr std::size_t kFileSize = (512ULL << 20) / kFiles;

fs::path work() {
  static const fs::path dir = fs::temp_directory_path() / ("kelvara-bench-install-" + std::to_string(::getpid()));
  return dir;
}

// The static's initialiser runs once, on the first call; later calls return the same path without
// rebuilding the archive.
const fs::path& archive_path() {
  static const fs::path path = [] {
    fs::create_directories(work());
    const fs::path p = work() / "mod.7z";
    archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    archive_write_set_format_option(a, "7zip", "compression", "lzma2");
    archive_write_set_format_option(a, "7zip", "compression-level", "1");
    if (archive_write_open_filename(a, p.c_str()) != ARCHIVE_OK) std::abort();
    // A fixed seed gives the same file contents in each run, which keeps results comparable.
    std::mt19937_64 random(35);
    std::string data(kFileSize, '\0');
    for (int i = 0; i < kFiles; ++i) {
      std::size_t at = 0;
      while (at < kFileSize / 2) {
        const std::string line = "[mesh]\r\nmodel/part" + std::to_string(i) + "_" + std::to_string(at) + ".o3d\r\n";
        // Cuts the last line so that the text ends exactly at half, here byte 134,217. Replacing n
        // bytes with n bytes keeps the string's size.
        const std::size_t n = std::min(line.size(), kFileSize / 2 - at);
        data.replace(at, n, line, 0, n);
        at += n;
      }
      // Fills whole 8-byte words only: from 134,217 it stops at 268,433, and the last two bytes
      // stay zero from the string's construction.
      for (; at + 8 <= kFileSize; at += 8) {
        const std::uint64_t v = random();
        std::memcpy(data.data() + at, &v, 8);
      }
      archive_entry* e = archive_entry_new();
      // Fifty files share a folder, giving Bus0 to Bus39; file 123 becomes
      // Vehicles/Bus2/file123.bin.
      const std::string name = "Vehicles/Bus" + std::to_string(i / 50) + "/file" + std::to_string(i) + ".bin";
      archive_entry_set_pathname(e, name.c_str());
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      // The size has to be set before the header is written, since it tells the writer how much
      // data belongs to this entry.
      archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
      archive_write_header(a, e);
      archive_write_data(a, data.data(), data.size());
      archive_entry_free(e);
    }
    // Closing completes the archive, so it has to happen before the path is handed to a reader.
    archive_write_close(a);
    archive_write_free(a);
    // Registered after work() has built its static path. Exit handlers and static destructors run
    // in reverse order, so that path is still alive when this handler uses it.
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(work(), ec);
    });
    return p;
  }();
  return path;
}

void BM_UnpackArchive(benchmark::State& state) {
  const fs::path& file = archive_path();
  const fs::path content = work() / "content";
  for (auto _ : state) {
    const fs::path target = install::staging_dir(content, 1);
    install::Job job(file, 1, install::InstallMode::Extract, false);
    const auto done = install::source::unpack_archive(job, content, file, target, install::ArchiveKind::SevenZ);
    if (!done) state.SkipWithError(done.error().text().c_str());
    state.PauseTiming();
    fs::remove_all(content);
    state.ResumeTiming();
  }
  // Counts unpacked bytes, not the archive's size: three iterations make 3 x 2000 x 268,435 =
  // 1,610,610,000.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kFileSize));
}

// The baseline: the 7-Zip program unpacking the same file.
void BM_SevenZipProgram(benchmark::State& state) {
  const fs::path& file = archive_path();
  const fs::path out = work() / "7zz-out";
  for (auto _ : state) {
    // 7-Zip expects the output folder joined to -o without a space. The strings and arrays here
    // give argv the writable pointers it needs.
    std::string dest = "-o" + out.string();
    std::string source = file.string();
    char x[] = "x";
    char y[] = "-y";
    char zz[] = "7zz";
    char* argv[] = {zz, x, y, dest.data(), source.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends only the child's standard output to /dev/null; its error output stays visible.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so anything other than zero means the program
    // did not start.
    if (posix_spawnp(&pid, "7zz", &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("7zz is not installed");
      break;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting inside the timed part makes the measurement cover the child's whole run.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("7zz failed");
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kFileSize));
}

}  // namespace

BENCHMARK(BM_UnpackArchive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SevenZipProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

namespace {

// At least 0.7 times 7zz's throughput: at most 1/0.7 of its time.
void goals(const bench::Figures& f) {
  // If 7zz takes 7 s, the unpacking may take 10 s.
  bench::within("unpacking a 512 MiB 7z archive", f.ms("BM_UnpackArchive"), f.ms("BM_SevenZipProgram"), 1 / 0.7,
                "7zz x");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
