// The removal preview of a map mod over a generated content folder (20 maps of
// 300 tile files, 200 scenery folders), cold (scan cache emptied) and warm,
// beside `cat` of the same text files and a stat walk of them in the same run.
// Goals: cold within 2 times `cat`, warm within 2 times the stat walk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "goals.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_lib/install/map_uses.hpp"
#include "ruvo_launcher_lib/install/mod_changes.hpp"

// Times two modes of one preview call against two baselines, all four over one generated folder.
// The first benchmark to run calls generated(), which writes the tree, saves a mod registry and
// registers both content roots; later calls get the same record back. Its file list is what cat
// receives as arguments, so a text file written without put would be left out of the cold
// baseline. goals then looks the figures up by benchmark name, so those strings have to match the
// registered functions.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace mods = ruvo_launcher_lib::mods;

constexpr int kMaps = 20;
constexpr int kTiles = 300;
constexpr int kScenery = 200;
constexpr int kLinesPerTile = 60;

// Owns the folder on disk. Declaring the move constructor rules out copies, so no second record
// can delete the same tree. The destructor removes the parent of content, which holds the game
// folder too.
struct Generated {
  fs::path content;
  std::vector<std::string> files;  // every text file the preview reads
  Generated() = default;
  Generated(Generated&&) = default;
  ~Generated() {
    std::error_code ignored;
    if (!content.empty()) fs::remove_all(content.parent_path(), ignored);
  }
};

void put(const fs::path& p, const std::string& text, std::vector<std::string>& files) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  files.push_back(p.string());
}

const Generated& generated() {
  static const Generated g = [] {
    Generated out;
    const fs::path base = fs::temp_directory_path() / ("kelvara-bench-preview-" + std::to_string(::getpid()));
    out.content = base / "content";
    const fs::path game = base / "game";
    fs::create_directories(game / "maps");
    for (int s = 0; s < kScenery; ++s) {
      std::string text = "[mesh]\nobject.o3d\n[texture]\n";
      // Every fifth scenery borrows a texture from the next one: Scenery 180 names 181. Those
      // below 180 reach 176 at most, so none of them keeps a folder of the mod in use.
      if (s % 5 == 0) text += "../Scenery " + std::to_string((s + 1) % kScenery) + "/tex.bmp\n";
      put(out.content / "Sceneryobjects" / ("Scenery " + std::to_string(s)) / "object.sco", text, out.files);
    }
    for (int m = 0; m < kMaps; ++m) {
      for (int t = 0; t < kTiles; ++t) {
        std::string text = "[version]\n2\n";
        for (int l = 0; l < kLinesPerTile; ++l) {
          const int scenery = (m * 7 + t * 3 + l) % (m == 0 ? kScenery : kScenery - 20);
          text += "[object]\n0\nSceneryobjects\\Scenery " + std::to_string(scenery) + "\\object.sco\n1.0\n2.0\n0.0\n";
        }
        put(out.content / "maps" / ("Map " + std::to_string(m)) / ("tile_" + std::to_string(t) + ".map"), text, out.files);
      }
    }
    mods::Registry registry;
    mods::Mod mod;
    mod.id = "map0";
    mod.name = "Map 0";
    mod.paths = {"maps/Map 0"};
    // The mod owns Scenery 180 to 189; 190 to 199, also used by Map 0 alone, stay out of the
    // registry.
    for (int s = kScenery - 20; s < kScenery - 10; ++s) mod.paths.push_back("Sceneryobjects/Scenery " + std::to_string(s));
    registry.mods.push_back(mod);
    if (!mods::save(out.content, registry)) std::abort();
    ruvo_cfg::add_content_root(out.content);
    ruvo_cfg::add_content_root(game);
    return out;
  }();
  return g;
}

void preview(benchmark::State& state, bool cold) {
  const Generated& g = generated();
  for (auto _ : state) {
    if (cold) ruvo_launcher_lib::map_uses::forget();
    auto plan = mods::remove_preview(g.content, "map0");
    // Ten is the number of scenery folders the mod lists that no other map uses. Another count
    // means the generated data or the preview's rule has changed, and the times would no longer
    // compare.
    if (!plan || plan->freed.size() != 10) {
      state.SkipWithError("unexpected plan");
      break;
    }
    benchmark::DoNotOptimize(plan);
  }
}

void BM_PreviewCold(benchmark::State& state) { preview(state, true); }
void BM_PreviewWarm(benchmark::State& state) { preview(state, false); }

// Baseline of the cold preview: cat reading the same files.
void BM_CatOfTheSameFiles(benchmark::State& state) {
  const Generated& g = generated();
  std::vector<std::string> args = {"cat"};
  args.insert(args.end(), g.files.begin(), g.files.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change from here on.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
      state.SkipWithError("cat cannot be started");
      break;
    }
    int status = 0;
    // The wait belongs to the timed round, so the figure covers cat's whole run.
    waitpid(pid, &status, 0);
  }
}

// Baseline of the warm preview: walking the same folders and asking each
// text file's size and time.
void BM_StatWalkOfTheSameFiles(benchmark::State& state) {
  const Generated& g = generated();
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const fs::path& top : {g.content / "maps", g.content / "Sceneryobjects"}) {
      for (const auto& e : fs::recursive_directory_iterator(top)) {
        struct stat st {};
        // Folders are asked too, and a failed stat adds nothing. The sum has no meaning; it only
        // keeps the results in use.
        if (::stat(e.path().c_str(), &st) == 0) sum += static_cast<std::uint64_t>(st.st_size + st.st_mtim.tv_nsec);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

// Real time is needed because cat works in a child process, whose CPU time is not counted as the
// benchmark's own. In a full run the cold preview goes before the warm one and leaves the cache
// filled.
BENCHMARK(BM_PreviewCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatOfTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatWalkOfTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

void goals(const bench::Figures& f) {
  bench::within("map mod removal preview, cold", f.ms("BM_PreviewCold"), f.ms("BM_CatOfTheSameFiles"), 2,
                "cat of the same files");
  bench::within("map mod removal preview, warm", f.ms("BM_PreviewWarm"), f.ms("BM_StatWalkOfTheSameFiles"), 2,
                "a stat walk of them");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
