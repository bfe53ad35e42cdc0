// Version texts as releases and the running build write them: the parts never
// throw, the order is consistent, and a text without numbers is never newer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruvo_platform/updater/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace up = ruvo_platform::updater;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const auto cut = all.find('\n');
  const std::string_view a = all.substr(0, cut);
  const std::string_view b = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
  const auto pa = up::version_parts(a);
  if (pa.size() > a.size()) std::abort();
  if (up::compare(a, b) != (0 <=> up::compare(b, a))) std::abort();
  if (up::compare(a, a) != 0) std::abort();
  if (up::newer(a, b) && up::newer(b, a)) std::abort();
  if (pa.empty() && up::newer(a, b)) std::abort();
  return 0;
}
