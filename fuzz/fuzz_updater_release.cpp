// Release descriptions of the code host as they arrive: reading one never
// throws, and a release it gives always names this platform's archive and a
// 64-hex SHA-256.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_platform/updater/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace up = ruvo_platform::updater;
  const auto value = ruvo_cfg::json_read::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  for (bool prereleases : {false, true}) {
    const auto r = size % 2 == 0 ? up::release_of(*value) : up::parse_release(*value, prereleases);
    if (r && *r) {
      if ((*r)->asset_name != up::asset_name((*r)->version)) std::abort();
      if (!(*r)->sha256 || (*r)->sha256->size() != 64) std::abort();
    }
  }
  return 0;
}
