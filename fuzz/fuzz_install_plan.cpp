// The install plan over any listing: one name per line, each with a size
// taken from the bytes before it (so huge declared sizes come up). Checks what
// the pipeline relies on: every file mapped at most once, relative paths that
// never start at the root, byte sums that never wrap round.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_launcher_lib/install/plan.hpp"

namespace {

namespace install = ruvo_launcher_lib::install;

std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<install::Entry> entries;
  std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
  for (std::size_t at = 0; at <= text.size() && entries.size() < 4096;) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    for (const char c : line) seed = (seed ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
    const std::uint64_t bytes = (seed & 1U) != 0 ? seed : seed % 4096;
    entries.push_back(install::Entry{std::string(line), bytes, entries.size()});
    at = end + 1;
  }
  // No Vehicles folder can be listed here: paints always wait.
  const install::Installed installed{"/nonexistent-kelvara-fuzz-content", std::nullopt};
  const install::Plan plan = install::plan(entries, "Mod", installed);

  std::vector<bool> seen(entries.size(), false);
  for (const auto& m : plan.mappings) {
    std::uint64_t sum = 0;
    for (const auto& [index, rel] : m.files) {
      if (index >= entries.size() || seen[index]) std::abort();
      seen[index] = true;
      if (rel.starts_with('/')) std::abort();
      sum = add_capped(sum, entries[index].size);
    }
    if (sum != m.bytes) std::abort();
    if (m.target.empty()) std::abort();
  }
  return 0;
}
