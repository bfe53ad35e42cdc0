// Unpacking a release archive of 300 MiB in 5,000 files with the updater's
// `unpack` (goal: within 1.2x of the baseline), beside `unzip -q` of the same
// archive into a fresh folder, in the same run. The archive is made once by
// `zip -1` from generated files (partly compressible, like a program release).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "goals.hpp"
#include "ruvo_platform/updater/unpack.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 5000;
// The division rounds down to 62,914 bytes, so the 5,000 files hold 314,570,000 bytes, 2,800 short
// of 300 MiB.
constexpr std::size_t kFileSize = (300ull << 20) / kFiles;

// Runs a program found on the PATH in `folder` and waits for it. The folder changes in the child
// only, and just its standard output is dropped, so error messages still show. `argv` is taken by
// value because spawn wants pointers to writable text.
bool run(std::vector<std::string> argv, const fs::path& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // Released before the result is looked at, so a failed start frees it as well.
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code, so it counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Setup {
  fs::path folder;
  fs::path archive;

  Setup() {
    std::string pattern = (fs::temp_directory_path() / "kelvara-bench-unpack-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    const fs::path source = folder / "release";
    // The fixed seed gives the same file contents in each run, which keeps the figures comparable.
    std::mt19937_64 random(42);
    std::string bytes(kFileSize, '\0');
    for (int i = 0; i < kFiles; ++i) {
      const fs::path file = source / fmt_name(i);
      fs::create_directories(file.parent_path());
      // Half random bytes, half repeated text: about what a program's files pack to.
      for (std::size_t at = 0; at < bytes.size(); at += 8) {
        const std::uint64_t r = random();
        // The second bound matters at the end of a file: 62,914 is 7,864 groups of eight and 2
        // bytes over.
        for (std::size_t k = 0; k < 8 && at + k < bytes.size(); ++k) {
          // Stretches of 4,096 bytes alternate. Bytes 0 to 4095 are cut from `r`, one per shift of
          // eight bits; 4096 to 8191 run through the alphabet, starting at 'o' because 4096 % 26
          // is 14.
          bytes[at + k] = (at / 4096) % 2 == 0 ? static_cast<char>(r >> (8 * k)) : static_cast<char>('a' + (at + k) % 26);
        }
      }
      std::FILE* out = std::fopen(file.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
      // Every fiftieth file, 100 in all, is made executable, so the archive holds more than one
      // file mode.
      if (i % 50 == 0) fs::permissions(file, fs::perms(0755), fs::perm_options::replace);
    }
    archive = folder / "release.zip";
    // Zip runs inside `folder` with a relative name, so the entries start with `release/` and not
    // with the scratch path. Without the archive there is nothing to measure, hence the abort.
    if (!run({"zip", "-q", "-r", "-1", archive.string(), "release"}, folder)) std::abort();
    fs::remove_all(source);
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  static std::string fmt_name(int i) {
    // A hundred files to a folder, 50 folders: file 4999 becomes folder-49/file-4999.bin.
    return "folder-" + std::to_string(i / 100) + "/file-" + std::to_string(i) + ".bin";
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_UpdaterUnpack(benchmark::State& state) {
  Setup& s = setup();
  const fs::path stage = s.folder / "stage";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(stage);
    state.ResumeTiming();
    // `stage` does not exist at this point, so the updater creates it within the timed part.
    auto result = ruvo_platform::updater::unpack::unpack(s.archive, stage);
    if (!result) state.SkipWithError("unpack failed");
  }
  fs::remove_all(stage);
  // The cast comes first, so the product is worked out in 64 bits: five passes make 1,572,850,000
  // bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_UpdaterUnpack)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Baseline: unzip into a fresh folder (both remove the last run's files outside the timing).
void BM_UnzipBaseline(benchmark::State& state) {
  Setup& s = setup();
  const fs::path fresh = s.folder / "unzip";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    state.ResumeTiming();
    // The target is an absolute path, so it does not depend on the child's working folder.
    // Starting the process counts towards the baseline.
    if (!run({"unzip", "-q", s.archive.string(), "-d", fresh.string()}, s.folder)) state.SkipWithError("unzip failed");
  }
  fs::remove_all(fresh);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_UnzipBaseline)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void goals(const bench::Figures& f) {
  bench::within("unpacking a 300 MiB release", f.ms("BM_UpdaterUnpack"), f.ms("BM_UnzipBaseline"), 1.2, "unzip -q");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
