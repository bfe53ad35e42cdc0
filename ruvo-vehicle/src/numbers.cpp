#include <mutex>
#include <unordered_map>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_vehicle/vehicle.hpp"

namespace ruvo_vehicle {

namespace {

// The number lists per vehicle path (keyed component by component). Emptied on
// its first use after the content changed, so a vehicle installed again with
// other lists shows them; it never looks at file times.
struct NumberCache {
  std::mutex lock;
  std::uint64_t generation = 0;
  std::unordered_map<std::string, std::shared_ptr<const NumberList>> lists;

  // Called with the lock held.
  void follow_content() {
    const std::uint64_t now = ruvo_cfg::content_generation();
    if (now == generation) return;
    lists.clear();
    generation = now;
  }
};

NumberCache& number_cache() {
  static NumberCache cache;
  return cache;
}

const std::shared_ptr<const NumberList>& no_numbers() {
  static const auto empty = std::make_shared<const NumberList>();
  return empty;
}

// Numbers and plates pair by line: a blank number line uses up its plate line.
NumberList read_numbers(const Vehicle& v) {
  const std::vector<fs::path> files = v.number_files();
  const auto numbers = ruvo_cfg::CfgFile::read(files.front());
  if (!numbers) return {};
  ruvo_cfg::Result<ruvo_cfg::CfgFile> plates = ruvo_cfg::fail("no plate list");
  if (files.size() > 1) plates = ruvo_cfg::CfgFile::read(files[1]);

  NumberList out;
  for (std::size_t i = 0; i < numbers->lines.size(); ++i) {
    const std::string_view number = ruvo_cfg::trim(numbers->lines[i]);
    if (number.empty()) continue;
    std::string_view plate;
    if (plates && i < plates->lines.size()) plate = ruvo_cfg::trim_end(plates->lines[i]);
    out.emplace_back(std::string(number), std::string(plate));
  }
  return out;
}

}  // namespace

std::vector<fs::path> Vehicle::number_files() const {
  if (!number_file) return {};
  const fs::path folder = path.parent_path();
  std::vector<fs::path> files{ruvo_cfg::resolve_path(folder, *number_file)};
  if (registration_list) files.push_back(ruvo_cfg::resolve_path(folder, (*registration_list)[0]));
  return files;
}

std::shared_ptr<const NumberList> Vehicle::numbers_with_plates() const {
  if (!number_file) return no_numbers();
  NumberCache& cache = number_cache();
  const std::string key = ruvo_cfg::path_key_text(path);
  std::uint64_t filled_under = 0;
  {
    std::lock_guard guard(cache.lock);
    cache.follow_content();
    if (const auto it = cache.lists.find(key); it != cache.lists.end()) return it->second;
    filled_under = cache.generation;
  }
  // The files are read without the lock; two threads missing the same path
  // both read, and the later store wins with an equal list.
  auto list = std::make_shared<const NumberList>(read_numbers(*this));
  {
    std::lock_guard guard(cache.lock);
    cache.follow_content();
    // A list read across a content change may be the old one: answered, not kept.
    if (cache.generation == filled_under) cache.lists.insert_or_assign(key, list);
  }
  return list;
}

}  // namespace ruvo_vehicle
