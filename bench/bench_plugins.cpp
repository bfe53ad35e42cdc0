// The plugins page's status over 300 plugins in two plugins folders (100 rpl
// files in subfolders, 100 lua folders and 100 loose lua plugins, each lua
// plugin with a schema and stored values), beside `cat` of the same files
// started once in the same run. Goal: the status within 2x of cat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "goals.hpp"
#include "ruvo_launcher_lib/plugins/plugins.hpp"

// Builds a tree of plugin files once and times the status call over it beside cat. bench_plugins()
// writes each file through put, which also records its path; the status gets the data folder and
// the two plugins folders, while cat gets the recorded paths as arguments. A file written any
// other way would be missing from the baseline. With one file for each rpl plugin, three for each
// lua plugin and two in the data folder, the list holds 702 paths.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace plugins = ruvo_launcher_lib::plugins;

struct BenchPlugins {
  fs::path top;
  fs::path data;
  std::vector<fs::path> folders;
  std::vector<fs::path> files;  // every file the status reads
};

void put(BenchPlugins& b, const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  b.files.push_back(path);
}

// Doubled braces are fmt's escape for a single one, so only the title and the default name take i.
std::string schema_text(int i) {
  return fmt::format(R"({{"title":"Plugin {}","settings":[
  {{"key":"volume","type":"number","min":0,"max":100,"step":5,"label":"Volume","default":50}},
  {{"key":"name","type":"text","label":"Name","default":"bus {}"}},
  {{"key":"on","type":"bool","label":"On","default":true}},
  {{"key":"mode","type":"choice","choices":["fast","slow","auto"],"label":"Mode","default":"auto"}}]}})",
                     i, i);
}

const BenchPlugins& bench_plugins() {
  static const BenchPlugins made = [] {
    BenchPlugins b;
    std::string tmpl = (fs::temp_directory_path() / "kelvara-bench-plugins-XXXXXX").string();
    const fs::path top = ::mkdtemp(tmpl.data());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(bench_plugins().top, ec);
    });
    b.data = top / "data";
    b.folders = {top / "content" / "Plugins", top / "game" / "Plugins"};
    for (int i = 0; i < 300; ++i) {
      // Even numbers go to the content folder, odd ones to the game folder. As an rpl group is the
      // last digit, no group spans both: group3, with plugin3 to plugin93, lies in game alone.
      const fs::path& folder = b.folders[static_cast<std::size_t>(i % 2)];
      // The remainder keeps the volume within the schema's 0 to 100: plugin 250 stores 50.0.
      const std::string values =
          fmt::format(R"({{"volume":{}.0,"name":"bus {}","on":true,"mode":"fast"}})", i % 100, i);
      if (i < 100) {
        std::string rpl = fmt::format("[name]\nPlugin {}\n\n[dll]\nplugins\\group{}\\plugin{}.dll\n\n", i, i % 10, i);
        // Forty sections give the file some length; in plugin3.rpl, setting_2 holds 6.
        for (int line = 0; line < 40; ++line) rpl += fmt::format("[setting_{}]\n{}\n", line, line * i);
        put(b, folder / fmt::format("group{}", i % 10) / fmt::format("plugin{}.rpl", i), rpl);
      } else if (i < 200) {
        put(b, folder / fmt::format("lua{}", i) / "main.lua", "-- main\n");
        put(b, folder / fmt::format("lua{}", i) / "data" / "settings.schema.json", schema_text(i));
        put(b, folder / fmt::format("lua{}", i) / "data" / "settings.json", values);
      } else {
        put(b, folder / fmt::format("loose{}.lua", i), "-- loose\n");
        // A loose plugin has its settings in a folder beside it, loose200.data for loose200.lua,
        // where a lua folder has them in its own data subfolder.
        put(b, folder / fmt::format("loose{}.data", i) / "settings.schema.json", schema_text(i));
        put(b, folder / fmt::format("loose{}.data", i) / "settings.json", values);
      }
    }
    std::string report = R"({"at":1700000000,"plugins":[)";
    // Only the lua folders, 100 to 199, get a reported state. The comma goes before each entry but
    // the first, which keeps the JSON valid.
    for (int i = 100; i < 200; ++i)
      report += fmt::format(R"({}{{"name":"lua{}/","kind":"lua","state":"loaded"}})", i == 100 ? "" : ",", i);
    report += "]}";
    put(b, b.data / "plugins-status.json", report);
    // Names one loose plugin and one lua folder, both under game; the folder stands here without
    // the slash it has in the report.
    put(b, b.data / "plugins-off.txt", "# off\nloose201.lua\nlua101\n");
    b.top = top;
    return b;
  }();
  return made;
}

void BM_PluginsStatus(benchmark::State& state) {
  const BenchPlugins& b = bench_plugins();
  std::size_t listed = 0;
  for (auto _ : state) {
    const nlohmann::json s = plugins::status_in(b.data, b.folders);
    listed = s["plugins"].size();
    benchmark::DoNotOptimize(listed);
  }
  if (listed != 300) state.SkipWithError("not every plugin was found");
  state.counters["plugins"] = static_cast<double>(listed);
}

// Baseline: the system's cat copying every file the status reads to /dev/null, started once.
void BM_CatBaseline(benchmark::State& state) {
  const BenchPlugins& b = bench_plugins();
  std::vector<std::string> args = {"cat"};
  for (const fs::path& f : b.files) args.push_back(f.string());
  std::vector<char*> argv;
  // The pointers lead into args, which must stay unchanged while argv is in use.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Redirects the child's output only; the benchmark's own report still reaches its usual place.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) state.SkipWithError("no cat");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  state.counters["files"] = static_cast<double>(b.files.size());
}

// Registered first, so in a full run cat has read every file before the status is timed.
BENCHMARK(BM_CatBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginsStatus)->Unit(benchmark::kMicrosecond);

void goals(const bench::Figures& f) {
  bench::within("plugins status, 300 plugins", f.ms("BM_PluginsStatus"), f.ms("BM_CatBaseline"), 2, "cat of the files");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
