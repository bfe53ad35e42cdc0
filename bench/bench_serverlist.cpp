// The public server list through its command: 200 servers, 60 of them with an
// icon, read, moderated and every icon decoded for a stand-in classifier, all
// from a local endpoint (goal: within 1.2x of the baseline), beside 61
// sequential `curl` requests of the same addresses (the list and the 60 icons).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "goals.hpp"
#include "child_run.hpp"
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_launcher_api/servers.hpp"
#include "ruvo_serverlist/moderation.hpp"
#include "ruvo_testing/http_server.hpp"
#include "ruvo_testing/server_list.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kServers = 200;
// The list has 67 indexes divisible by three (0 to 198), so kIcons can't pass 67 without kServers
// growing too; otherwise the icon count checked in the benchmark is never reached.
constexpr int kIcons = 60;

// Shared by both benchmarks, so the command and curl read the same routes of one endpoint. The
// object has to outlive every request.
struct Setup {
  ruvo_testing::http::Server endpoint;
  fs::path home;
  std::vector<std::string> addresses;  // the list, then each icon

  Setup() {
    json servers = json::array();
    // Index 177 gives 177 / 3 = 59 and is the last with an icon; 180 gives 60 and gets none.
    for (int i = 0; i < kServers; ++i) {
      // Every third server announces an icon, so the 60 icons spread over the list.
      const bool icon = i % 3 == 0 && i / 3 < kIcons;
      servers.push_back(ruvo_testing::net::listed_server(i, icon));
      if (icon) {
        const std::string path = fmt::format("/v1/servers/srv-{}/icon.png", i);
        // The highest index with an icon is 177, which fits in a byte, so each icon has its own
        // colour and no two images are alike.
        const auto shade = static_cast<std::uint8_t>(i);
        endpoint.route(path, {.body = ruvo_testing::net::png_icon(64, 64, {shade, 80, 160, 255})});
        addresses.push_back(endpoint.url(path));
      }
    }
    // Routed after the loop, because the body is serialised here and has to hold all servers.
    endpoint.route("/v1/servers", {.body = json{{"servers", servers}}.dump()});
    addresses.insert(addresses.begin(), endpoint.url("/v1/servers"));

    std::string pattern = (fs::temp_directory_path() / "kelvara-bench-serverlist-XXXXXX").string();
    home = ::mkdtemp(pattern.data());
    // The endpoint file and HOME are both in place before the endpoints are reset. The temporary
    // stream closes at the end of its statement, so the file is complete by then.
    fs::create_directories(home / ".kelvara");
    std::ofstream(home / ".kelvara" / "endpoints.json") << json{{"server_list", endpoint.url("")}}.dump();
    ::setenv("HOME", home.c_str(), 1);
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_serverlist::moderation::install_classifier(std::make_shared<ruvo_testing::net::StandInClassifier>(0.1F));
  }
  ~Setup() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_PublicServers200With60Icons(benchmark::State& state) {
  // Called before the loop so that starting the endpoint and drawing the icons stay out of the
  // figure.
  setup();
  for (auto _ : state) {
    auto list = ruvo_launcher_api::public_servers();
    if (!list) {
      state.SkipWithError(list.error().c_str());
      break;
    }
    // Guards against a good time earned by a short list. The const operator[] needs the key to
    // exist, so an entry without an icon has to carry a null "icon".
    std::size_t icons = 0;
    for (const json& entry : *list) icons += entry["icon"].is_string() ? 1 : 0;
    if (list->size() != kServers || icons != kIcons) {
      state.SkipWithError("the list came back incomplete");
      break;
    }
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_PublicServers200With60Icons)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_Curl61SequentialRequestsBaseline(benchmark::State& state) {
  const std::vector<std::string>& addresses = setup().addresses;
  for (auto _ : state) {
    for (const std::string& url : addresses) {
      // With -f an HTTP error status makes curl fail instead of counting as a quick download, and
      // --noproxy "*" keeps a configured proxy out of the path.
      if (!bench::run_quiet({"curl", "-s", "-f", "--noproxy", "*", "-o", "/dev/null", url})) {
        state.SkipWithError("curl is missing or failed (scripts/install-deps installs curl)");
        return;
      }
    }
  }
}
BENCHMARK(BM_Curl61SequentialRequestsBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void goals(const bench::Figures& f) {
  bench::within("public server list, 200 servers and 60 icons", f.ms("BM_PublicServers200With60Icons"),
                f.ms("BM_Curl61SequentialRequestsBaseline"), 1.2, "61 sequential curl requests");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
