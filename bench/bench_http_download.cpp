// A 200 MiB download through the launcher's HTTP client with SHA-256 computed
// as the bytes arrive (goal: within 1.2x of the pair below), beside `curl -o
// /dev/null` of the same answer plus `sha256sum` of the same bytes on disk,
// all from one local server in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "goals.hpp"
#include "child_run.hpp"
#include "ruvo_platform/http.hpp"
#include "ruvo_testing/http_server.hpp"

// Times the HTTP client hashing a download in one pass, then child processes doing the fetch and
// the hash one after the other, and each of them alone. The benchmarks share one fixture, built on
// first use, that holds the local server and a disk copy of its answer. They ask for it before
// their loops, so building it is not timed. Each run reports the bytes it covered, and goals
// compares the client with the sequential pair by benchmark name, so a rename has to reach both
// places.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSize = 200ull << 20;

struct Setup {
  ruvo_testing::http::Server server;
  fs::path folder;
  fs::path file;  // the same bytes, for sha256sum

  Setup() {
    server.route("/blob", {.generated = kSize});
    // mkdtemp writes the final name over the X's in place, so the pattern has to be a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "kelvara-bench-http-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    file = folder / "blob";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    // Makes 200 pieces of 1 MiB, each from its own offset, so only one piece is in memory at a
    // time.
    for (std::uint64_t at = 0; at < kSize; at += 1 << 20) {
      const std::string piece = ruvo_testing::http::pattern_bytes(at, 1 << 20);
      std::fwrite(piece.data(), 1, piece.size(), out);
    }
    std::fclose(out);
  }
  ~Setup() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void per_second(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_ClientDownloadWithSha256(benchmark::State& state) {
  const std::string url = setup().server.url("/blob");
  // sodium_init returns 1 when the library is already running, so only a negative result is a
  // failure. A skip set before the loop leaves it with no iterations.
  if (sodium_init() < 0) state.SkipWithError("libsodium did not start");
  ruvo_platform::http::Settings settings;
  // The answer is exactly this long, so a lower limit would not cover it.
  settings.body_limit = kSize;
  const ruvo_platform::http::Client client(ruvo_platform::http::Proxy::direct(), settings);
  for (auto _ : state) {
    crypto_hash_sha256_state sha;
    crypto_hash_sha256_init(&sha);
    // The chunk is hashed and not kept. Finalising the hash below relies on the last chunk having
    // arrived by the time this call returns.
    auto head = client.stream({.url = url}, [&](std::string_view chunk) {
      crypto_hash_sha256_update(&sha, reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
      return true;
    });
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&sha, digest.data());
    benchmark::DoNotOptimize(digest);
    if (!head) state.SkipWithError(head.error().text().c_str());
  }
  per_second(state);
}
BENCHMARK(BM_ClientDownloadWithSha256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlThenSha256sumBaseline(benchmark::State& state) {
  const std::string url = setup().server.url("/blob");
  const std::string file = setup().file.string();
  for (auto _ : state) {
    // The two commands run in sequence, so their times add up, and sha256sum is not started if
    // curl fails. With -f an HTTP error status also counts as a failure.
    if (!bench::run_quiet({"curl", "-s", "-f", "--noproxy", "*", "-o", "/dev/null", url}) || !bench::run_quiet({"sha256sum", file})) {
      state.SkipWithError("curl or sha256sum is missing or failed (scripts/install-deps installs curl)");
      // A range-for over the state does not stop by itself after SkipWithError.
      break;
    }
  }
  per_second(state);
}
// Wall time is needed because the work happens in child processes, whose CPU time is not this
// process's own.
BENCHMARK(BM_CurlThenSha256sumBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The pair's two halves alone, to see where the time goes.
void BM_CurlAloneBaseline(benchmark::State& state) {
  const std::string url = setup().server.url("/blob");
  for (auto _ : state) {
    if (!bench::run_quiet({"curl", "-s", "-f", "--noproxy", "*", "-o", "/dev/null", url})) state.SkipWithError("curl failed");
  }
  per_second(state);
}
BENCHMARK(BM_CurlAloneBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Sha256sumAloneBaseline(benchmark::State& state) {
  const std::string file = setup().file.string();
  for (auto _ : state) {
    if (!bench::run_quiet({"sha256sum", file})) state.SkipWithError("sha256sum failed");
  }
  per_second(state);
}
BENCHMARK(BM_Sha256sumAloneBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void goals(const bench::Figures& f) {
  bench::within("200 MiB download with SHA-256", f.ms("BM_ClientDownloadWithSha256"), f.ms("BM_CurlThenSha256sumBaseline"),
                1.2, "curl then sha256sum");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
