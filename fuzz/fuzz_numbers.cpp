// Lenient numbers never fail and never give a value that is not finite, and
// their fast paths answer what the general path answers, to the bit.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruvo_cfg/number.hpp"
#include "text/number_paths.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double f = ruvo_cfg::number::parse_f64(text);
  if (!std::isfinite(f)) std::abort();
  const std::int64_t i = ruvo_cfg::number::parse_i64(text);
  // An integer read through the float path is that float truncated; it can
  // never lie on the other side of zero.
  if ((i > 0 && f < 0) || (i < 0 && f > 0)) std::abort();
  if (std::bit_cast<std::uint64_t>(f) != std::bit_cast<std::uint64_t>(ruvo_cfg::number::detail::parse_f64_general(text))) {
    std::abort();
  }
  if (i != ruvo_cfg::number::detail::parse_i64_general(text)) std::abort();
  return 0;
}
