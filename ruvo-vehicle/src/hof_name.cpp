// The display name of a HOF file, cached per path for one content generation:
// the vehicle scan asks for it for every HOF file of every bus, from many threads.
#include <mutex>
#include <unordered_map>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_vehicle/hof.hpp"

namespace ruvo_vehicle::hof {

namespace {

struct NameCache {
  std::mutex lock;
  std::uint64_t generation = 0;
  std::unordered_map<std::string, Name> names;  // by path_key_text; null for unreadable files
};

// The line after the first "[name]" keyword line; "" without one.
std::string first_name(const ruvo_cfg::CfgFile& file) {
  const auto& lines = file.lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto keyword = ruvo_cfg::keyword_with(lines[i], ruvo_cfg::KeywordMode::HofLines);
    if (keyword && *keyword == "name") {
      return i + 1 < lines.size() ? std::string(ruvo_cfg::trim_end(lines[i + 1])) : std::string();
    }
  }
  return {};
}

}  // namespace

Name Hof::read_name(const std::filesystem::path& path) {
  static NameCache CACHE;
  NameCache& cache = CACHE;
  std::string key = ruvo_cfg::path_key_text(path);
  std::uint64_t generation = 0;
  {
    const std::lock_guard hold(cache.lock);
    generation = ruvo_cfg::content_generation();
    if (cache.generation != generation) {
      cache.names.clear();
      cache.generation = generation;
    } else if (const auto it = cache.names.find(key); it != cache.names.end()) {
      return it->second;
    }
  }
  // No lock while the file is read: two threads may read it at once, the later store wins.
  Name name;
  if (auto file = ruvo_cfg::CfgFile::read(path)) name = std::make_shared<const std::string>(first_name(*file));
  const std::lock_guard hold(cache.lock);
  // A change announced since the lookup may have made this answer stale: it
  // is given to this caller only.
  if (cache.generation == generation) cache.names.insert_or_assign(std::move(key), name);
  return name;
}

}  // namespace ruvo_vehicle::hof
