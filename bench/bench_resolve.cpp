// resolve_path over a two-root tree of 50,000 files, warm: nanoseconds per
// call and system calls per call, exact and wrong letter case, from 1 to 8
// threads, beside a plain stat() of the same real paths.
//
// System calls are counted exactly in a traced child (syscall_count.hpp). The
// stat() baseline, counted the same way, reads 1.00 per call and shows the
// counter is right.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "syscall_count.hpp"

namespace {

namespace fs = std::filesystem;

// Makes an empty file in a folder that must already exist. A failure passes silently here; the
// Tree constructor later checks the files its queries need.
void touch(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

// `pattern` may hold one integer conversion. Without one, as in "Bus.bus", the number is ignored.
// Results are cut at 63 characters.
std::string numbered(const char* pattern, int n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, n);
  return buffer;
}

// Files `first`..`last-1` named by `pattern` in `folder`.
int fill(const fs::path& folder, const char* pattern, int first, int last) {
  fs::create_directories(folder);
  for (int i = first; i < last; ++i) touch(folder / numbered(pattern, i));
  // The count comes from the range, not from the disk. A pattern without a number must therefore
  // be used with a range of one, or the same file would be counted repeatedly.
  return last - first;
}

// One lookup in two spellings, with the file that must be found.
struct Query {
  fs::path base;
  std::string exact;
  std::string wrong_case;
  fs::path answer;  // the real path, for the stat() baseline
};

struct Tree {
  fs::path top;
  fs::path content;
  fs::path orig;
  // Running total of both roots, from which the last fill works out how many files are still
  // needed.
  int files = 0;
  std::vector<Query> queries;    // exact case answers from the cached listings
  std::vector<Query> fallbacks;  // base in the content folder, file only in the original

  Tree() {
    top = fs::read_symlink("/proc/self/exe").parent_path() / ("bench-resolve-tree-" + std::to_string(::getpid()));
    content = top / "content";
    orig = top / "orig";
    // The original installation: 40,000 files.
    for (int m = 0; m < 10; ++m) files += fill(orig / numbered("maps/Map%02d", m), "tile_%04d.map", 0, 1000);
    // 100 sets of 1 + 199 files make 20,000, beside the 10,000 map tiles.
    for (int s = 0; s < 100; ++s) {
      const fs::path set = orig / numbered("Sceneryobjects/Set%03d", s);
      files += fill(set, "object%d.sco", 0, 1);
      files += fill(set / "Texture", "tex%03d.dds", 0, 199);
    }
    // Each bus has 1 + 50 + 200 + 249 = 500 files, so 20 of them bring the original to 40,000.
    for (int b = 0; b < 20; ++b) {
      const fs::path bus = orig / numbered("Vehicles/Bus%02d", b);
      files += fill(bus, "Bus.bus", 0, 1);
      files += fill(bus / "Model", "part%02d.o3d", 0, 50);
      files += fill(bus / "Texture", "tex%03d.dds", 0, 200);
      files += fill(bus / "Sound", "snd%03d.wav", 0, 249);
    }
    // The content folder: 10,000 files, partly laid over the original's.
    for (int s = 0; s < 50; ++s) files += fill(content / numbered("Sceneryobjects/Set%03d/Texture", s), "tex%03d.dds", 0, 100);
    for (int b = 0; b < 10; ++b) files += fill(content / numbered("Vehicles/Bus%02d/Texture", b), "tex%03d.dds", 0, 100);
    // Bus10 to Bus19 hold a different .bus file here than in the original. Their textures share
    // names with the original's, yet the Bus15 query below expects the original's tex050.dds and
    // not this one.
    for (int b = 10; b < 20; ++b) {
      files += fill(content / numbered("Vehicles/Bus%02d", b), "Other.bus", 0, 1);  // another bus: guarded
      files += fill(content / numbered("Vehicles/Bus%02d/Texture", b), "tex%03d.dds", 0, 99);
    }
    for (int m = 0; m < 4; ++m) files += fill(content / numbered("maps/Map%02d", m), "tile_%04d.map", 0, 300);
    // The fills above give 5,000 + 1,000 + 1,000 + 1,200 = 8,200 content files, so this adds 1,800
    // to reach 50,000 in all.
    files += fill(content / "Splines", "spline%04d.sli", 0, 50000 - files);

    // Both roots must be registered before the check at the end of the constructor. Where both
    // have a file, as for Set017 and Bus05, the queries expect the content folder's copy.
    ruvo_cfg::add_content_root(content);
    ruvo_cfg::add_content_root(orig);

    // The content folder has tiles 0 to 299 of Map03, so tile 420 exists only in the original.
    add(orig / "maps/Map03", "tile_0420.map", orig / "maps/Map03/tile_0420.map");
    add(orig / "maps/Map03", "..\\..\\Sceneryobjects\\Set017\\Texture\\tex042.dds",
        content / "Sceneryobjects/Set017/Texture/tex042.dds");
    add(orig / "Sceneryobjects/Set077", "Texture\\tex150.dds", orig / "Sceneryobjects/Set077/Texture/tex150.dds");
    add(orig / "Vehicles/Bus05", "Texture\\tex050.dds", content / "Vehicles/Bus05/Texture/tex050.dds");
    add(orig / "Vehicles/Bus15", "Texture\\tex050.dds", orig / "Vehicles/Bus15/Texture/tex050.dds");
    add(orig / "Vehicles/Bus15", "Model\\part10.o3d", orig / "Vehicles/Bus15/Model/part10.o3d");
    add(orig, "Vehicles\\Bus02\\Sound\\snd100.wav", orig / "Vehicles/Bus02/Sound/snd100.wav");
    add(orig / "maps/Map07", "..\\Map08\\tile_0999.map", orig / "maps/Map08/tile_0999.map");
    // The content folder's Map01 stops at tile 299, so tile 900 has to come from the other root.
    fallbacks.push_back(make(content / "maps/Map01", "tile_0900.map", orig / "maps/Map01/tile_0900.map"));
    for (const auto* list : {&queries, &fallbacks}) {
      for (const Query& q : *list) {
        // Every query must give its expected file before anything is timed, or the figures would
        // describe the wrong lookups. Only the exact spelling is checked here.
        if (ruvo_cfg::resolve_path(q.base, q.exact) != q.answer || !fs::exists(q.answer)) {
          std::fprintf(stderr, "bench tree broken: %s from %s\n", q.exact.c_str(), q.base.c_str());
          std::abort();
        }
      }
    }
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(top, ec);
  }

  static Query make(fs::path base, std::string exact, fs::path answer) {
    std::string upper = exact;
    // Turns "Texture\tex150.dds" into "TEXTURE\TEX150.DDS". The unsigned char parameter matters
    // because toupper() is undefined for negative values other than EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return Query{std::move(base), std::move(exact), std::move(upper), std::move(answer)};
  }
  void add(fs::path base, std::string exact, fs::path answer) {
    queries.push_back(make(std::move(base), std::move(exact), std::move(answer)));
  }
};

Tree& tree() {
  // Threads that arrive together wait until one of them has built the tree, as the language
  // guarantees for a local static.
  static Tree t;
  return t;
}

enum class Spelling { Exact, WrongCase };

const std::vector<Query>& queries_for(bool fallback) { return fallback ? tree().fallbacks : tree().queries; }

// Counts the calls of one pass over the list and divides by its length: 8 queries making 8 calls
// give 1.00. Results are kept because the library may run a benchmark function several times. The
// map has no lock, so this must only be called from one thread.
double syscalls_per_resolve(Spelling spelling, bool fallback) {
  static std::map<std::pair<Spelling, bool>, double> known;
  const auto key = std::pair(spelling, fallback);
  if (!known.contains(key)) {
    const auto& qs = queries_for(fallback);
    known[key] = bench::count_syscalls(
                     [&] {
                       for (const Query& q : qs) {
                         benchmark::DoNotOptimize(
                             ruvo_cfg::resolve_path(q.base, spelling == Spelling::Exact ? q.exact : q.wrong_case));
                       }
                     },
                     1000, 3).all /
                 static_cast<double>(qs.size());
  }
  return known[key];
}

void run_resolve(benchmark::State& state, Spelling spelling, bool fallback) {
  const auto& qs = queries_for(fallback);
  // Counting is left to the single-threaded run, which also keeps the unlocked map above to one
  // thread.
  if (state.thread_index() == 0 && state.threads() == 1) {
    state.counters["syscalls/call"] = syscalls_per_resolve(spelling, fallback);
  }
  // Warm this thread before timing.
  for (const Query& q : qs) benchmark::DoNotOptimize(ruvo_cfg::resolve_path(q.base, q.exact));
  // Each thread starts at its own place in the list, thread 3 at query 3, so they don't move
  // through the same paths in step. The fallback list has one query, which all threads share.
  std::size_t i = static_cast<std::size_t>(state.thread_index());
  for (auto _ : state) {
    const Query& q = qs[i++ % qs.size()];
    benchmark::DoNotOptimize(ruvo_cfg::resolve_path(q.base, spelling == Spelling::Exact ? q.exact : q.wrong_case));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ResolveExact(benchmark::State& state) { run_resolve(state, Spelling::Exact, false); }
void BM_ResolveWrongCase(benchmark::State& state) { run_resolve(state, Spelling::WrongCase, false); }
void BM_ResolveOtherRoot(benchmark::State& state) { run_resolve(state, Spelling::Exact, true); }

void BM_StatBaseline(benchmark::State& state) {
  const auto& qs = tree().queries;
  if (state.thread_index() == 0 && state.threads() == 1) {
    // Counted once per process, over the same queries as the resolver, so the two figures compare
    // directly.
    static const double per_call = bench::count_syscalls(
        [&] {
          struct stat st {};
          for (const Query& q : qs) benchmark::DoNotOptimize(::stat(q.answer.c_str(), &st));
        },
        1000, 3).all / static_cast<double>(qs.size());
    state.counters["syscalls/call"] = per_call;
  }
  std::size_t i = static_cast<std::size_t>(state.thread_index());
  struct stat st {};
  for (auto _ : state) {
    benchmark::DoNotOptimize(::stat(qs[i++ % qs.size()].answer.c_str(), &st));
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Wall-clock time is used so that the rates with several threads show the throughput of all of
// them together.
BENCHMARK(BM_StatBaseline)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_ResolveExact)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_ResolveWrongCase)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_ResolveOtherRoot)->Threads(1)->Threads(8)->UseRealTime();
