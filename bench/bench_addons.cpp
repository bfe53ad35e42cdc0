// The add-on list with 80 entries whose pictures the local server delays by
// 100 ms each (goal: within 1.5x of the baseline), beside the same 80 delayed
// pictures fetched by 8 plain threads of the HTTP client, the floor of
// 80 x 100 ms / 8, all from one local server in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "goals.hpp"
#include "ruvo_launcher_api/addons.hpp"
#include "ruvo_launcher_api/plugin_catalog.hpp"
#include "ruvo_platform/http.hpp"
#include "ruvo_testing/http_server.hpp"

namespace {

constexpr int kEntries = 80;
constexpr auto kDelay = std::chrono::milliseconds(100);
// Both the served body and the size and hash in the list are computed from this one string, so
// changing it keeps them in agreement.
const std::string kSvg = "<svg xmlns='http://www.w3.org/2000/svg'/>";

struct Setup {
  ruvo_testing::http::Server server;
  Setup() {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < kEntries; ++i) {
      const std::string id = "addon-" + std::to_string(i);
      list.push_back({{"id", id},
                      {"name", "Add-on " + std::to_string(i)},
                      {"author", "Bench"},
                      {"description", "An add-on."},
                      {"homepage", "https://example.org/" + id},
                      {"icon", {{"file", "icon.svg"}, {"size", kSvg.size()}, {"sha256", ruvo_testing::http::sha256_hex(kSvg)}}}});
      // The path has to equal the base "/addons" that the benchmark passes, then the entry's id
      // and its icon file name. Only the pictures get the delay; the list itself is answered
      // without one.
      server.route("/addons/" + id + "/icon.svg", {.body = kSvg, .delay = kDelay});
    }
    server.route("/addons.json", {.body = nlohmann::json{{"version", 1}, {"addons", list}}.dump()});
  }
};

// Built on the first call and shared by both benchmarks, which call it before their timed loops,
// so hashing and route set-up stay out of the figures.
Setup& setup() {
  static Setup s;
  return s;
}

void BM_AddonsList(benchmark::State& state) {
  Setup& s = setup();
  const auto fetch = [](const std::string& address, std::uint64_t limit) {
    return ruvo_launcher_api::plugin_catalog::fetch(address, limit);
  };
  for (auto _ : state) {
    auto answer = ruvo_launcher_api::addons::list_from(s.server.url("/addons.json"), s.server.url("/addons"), fetch);
    // The count alone would not show a missing picture, so the last entry, index 79, must also
    // carry a non-null icon.
    if (!answer || answer->size() != kEntries || (*answer)[kEntries - 1]["icon"].is_null()) {
      state.SkipWithError("the list did not come back whole");
    }
    benchmark::DoNotOptimize(answer);
  }
}
// Real time is measured because the work is mostly waiting for the server, which CPU time would
// hardly show.
BENCHMARK(BM_AddonsList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Baseline: the same 80 pictures, 8 threads, no checks.
void BM_Baseline_EightThreadsOfPlainFetches(benchmark::State& state) {
  Setup& s = setup();
  const ruvo_platform::http::Client client(ruvo_platform::http::Proxy::direct(), {});
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t) {
      pool.emplace_back([&] {
        // The atomic increment hands each index to one thread, and a free thread takes the next
        // one. With equal delays that makes 80 / 8 = 10 rounds of 100 ms.
        for (int i = next++; i < kEntries; i = next++) {
          auto r = client.fetch({.url = s.server.url("/addons/addon-" + std::to_string(i) + "/icon.svg")});
          benchmark::DoNotOptimize(r);
        }
      });
    }
    // The threads hold references to next, client and s, so they must end before this iteration's
    // locals do.
    for (auto& t : pool) t.join();
  }
  // kDelay counts milliseconds, so this is 80 * 100 / 8 = 1000. It is only reported; the goal
  // compares against the measured baseline.
  state.counters["floor_ms"] = static_cast<double>(kEntries * kDelay.count() / 8);
}
BENCHMARK(BM_Baseline_EightThreadsOfPlainFetches)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void goals(const bench::Figures& f) {
  bench::within("add-on list, 80 delayed pictures", f.ms("BM_AddonsList"), f.ms("BM_Baseline_EightThreadsOfPlainFetches"),
                1.5, "eight threads of plain fetches");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
