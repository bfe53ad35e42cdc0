// Any bytes as the game's options file: every keyword holds exactly its count
// of value lines, and the number getters never answer a non-finite value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruvo_content/options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ruvo_content::options::Options;
  const Options o = Options::from_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& [key, lines] : o.values()) {
    if (lines.size() != ruvo_content::options::option_arity(key)) std::abort();
    if (!std::isfinite(o.f32(key, 1.0F))) std::abort();
    (void)o.i32(key, 0);
  }
  return 0;
}
