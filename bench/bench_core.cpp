// The content stamp over a generated content folder (500 vehicle folders, 50
// maps, 30,000 dependency paths in the content index): time and system calls
// per stamp, beside one plain stat() of every path the stamp has to look at.
// Then `tr`: a hit, a finished sentence recognised by its template, and a miss,
// beside a bare hash-table lookup of the same key.
//
// System calls are counted exactly in a traced child (syscall_count.hpp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "syscall_count.hpp"

#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"

namespace {

namespace fs = std::filesystem;
namespace idx = ruvo_launcher_lib::index;

void touch(const fs::path& path, std::string_view bytes = {}) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (!bytes.empty()) (void)!::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

struct Tree {
  fs::path top;
  fs::path content;
  std::vector<fs::path> roots;
  std::vector<fs::path> looked_at;  // every path the stamp reads metadata of, for the baseline

  Tree() {
    top = fs::read_symlink("/proc/self/exe").parent_path() / fmt::format("bench-core-tree-{}", ::getpid());
    content = top / "content";
    // The data folder (and with it the content index) lives in the tree too.
    ::setenv("HOME", (top / "home").c_str(), 1);
    ruvo_launcher_lib::reset_data_dir_for_tests();
    fs::create_directories(content / "Archives");
    fs::create_directories(content / "Mods" / "waiting");
    fs::create_directories(content / "Weather");
    for (int w = 0; w < 20; ++w) touch(content / "Weather" / fmt::format("weather{:02}.cfg", w));
    for (int m = 0; m < 50; ++m) {
      const fs::path map = content / "maps" / fmt::format("Map{:02}", m);
      fs::create_directories(map);
      touch(map / "global.cfg", "x");
      looked_at.push_back(map);
      looked_at.push_back(map / "global.cfg");
    }
    // 500 vehicle folders with 60 files each: the 30,000 files the cached
    // vehicle records depend on.
    for (int v = 0; v < 500; ++v) {
      const fs::path bus = content / "Vehicles" / fmt::format("Bus{:03}", v);
      fs::create_directories(bus);
      looked_at.push_back(bus);
      std::vector<fs::path> deps;
      for (int f = 0; f < 60; ++f) {
        deps.push_back(bus / fmt::format("part{:02}.cfg", f));
        touch(deps.back());
      }
      looked_at.insert(looked_at.end(), deps.begin(), deps.end());
      idx::cached<std::vector<ruvo_launcher_lib::VehicleInfo>>(fmt::format("bus4|{}", v), 1, [&] {
        return std::pair(std::vector<ruvo_launcher_lib::VehicleInfo>{}, deps);
      });
    }
    roots = {content};
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(top, ec);
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

using Counts = bench::SyscallCounts;
using bench::count_syscalls;

void report(benchmark::State& state, const Counts& c) {
  state.counters["syscalls/op"] = c.all;
  state.counters["stats/op"] = c.stats;
}

void BM_ContentStamp(benchmark::State& state) {
  Tree& t = tree();
  const std::optional<fs::path> inbox = t.content / "Mods";
  static const Counts counts = count_syscalls([&] { benchmark::DoNotOptimize(idx::content_stamp(t.roots, inbox)); }, 3);
  report(state, counts);
  for (auto _ : state) benchmark::DoNotOptimize(idx::content_stamp(t.roots, inbox));
  state.counters["paths"] = static_cast<double>(t.looked_at.size());
}

// The floor: one stat() of each path the stamp looks at, nothing else.
void BM_StatEveryPathBaseline(benchmark::State& state) {
  Tree& t = tree();
  auto all = [&] {
    struct stat st {};
    for (const fs::path& p : t.looked_at) benchmark::DoNotOptimize(::stat(p.c_str(), &st));
  };
  static const Counts counts = count_syscalls(all, 3);
  report(state, counts);
  for (auto _ : state) all();
  state.counters["paths"] = static_cast<double>(t.looked_at.size());
}

// A catalog of the reference's size (4,561 keys), some with holes.
struct Texts {
  std::string hit = "Interface text number 1234";
  std::string sentence = "Loaded 37 buses from Haselmark (map 120).";
  std::string miss = "A text that no table knows";
  ruvo_launcher_lib::LanguageTable plain;

  Texts() {
    ruvo_launcher_lib::TextSource source;
    std::string catalog;
    for (int i = 0; i < 4561; ++i) {
      const std::string english = i % 10 == 0 ? fmt::format("Loaded {{count}} buses from {{map}} (map {}).", i)
                                               : fmt::format("Interface text number {}", i);
      catalog += fmt::format("\"{}\": \"{} (de)\"\n", english, english);
      plain.emplace(english, english + " (de)");
    }
    source.catalogs = {{"de", catalog}};
    ruvo_launcher_lib::set_text_source_for_tests(source);
    tree();  // HOME and the data folder
    touch(ruvo_launcher_lib::data_dir() / "settings.cfg",
          ruvo_launcher_lib::settings_to_text(nlohmann::json{{"language", "DEU"}}, std::nullopt));
    if (ruvo_launcher_lib::tr(hit) != hit + " (de)" || ruvo_launcher_lib::tr(sentence) == sentence) {
      std::fprintf(stderr, "bench texts broken: %s\n", ruvo_launcher_lib::tr(hit).c_str());
      std::abort();
    }
  }
};

Texts& texts() {
  static Texts t;
  return t;
}

void BM_TrHit(benchmark::State& state) {
  const std::string& s = texts().hit;
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_launcher_lib::tr(s));
}
void BM_TrTemplateHit(benchmark::State& state) {
  const std::string& s = texts().sentence;
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_launcher_lib::tr(s));
}
void BM_TrMiss(benchmark::State& state) {
  const std::string& s = texts().miss;
  for (auto _ : state) benchmark::DoNotOptimize(ruvo_launcher_lib::tr(s));
}
void BM_TableLookupBaseline(benchmark::State& state) {
  Texts& t = texts();
  for (auto _ : state) {
    auto it = t.plain.find(t.hit);
    benchmark::DoNotOptimize(it);
  }
}

}  // namespace

BENCHMARK(BM_StatEveryPathBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentStamp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableLookupBaseline);
BENCHMARK(BM_TrHit);
BENCHMARK(BM_TrTemplateHit);
BENCHMARK(BM_TrMiss);
