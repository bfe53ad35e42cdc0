// Any bytes as depot.json: reading never crashes, and a depot that reads is
// written, read back and written again to the same record and the same text;
// its view is always JSON that dumps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruvo_launcher_lib/player/depot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace depot = ruvo_launcher_lib::depot;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = depot::parse(text);
  if (!read) {
    if (read.error().text().empty()) std::abort();
    return 0;
  }
  const std::string once = depot::to_text(*read);
  auto back = depot::parse(once);
  if (!back || !(*back == *read)) std::abort();
  if (depot::to_text(*back) != once) std::abort();
  (void)depot::view(*read).dump();
  return 0;
}
