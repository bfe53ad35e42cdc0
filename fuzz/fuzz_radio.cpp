// The station list: any text is read without fault, and every station written
// back into any text reads back as a station.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruvo_cfg/radio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = ruvo_cfg::radio::station_lines(text);
  const auto kept = ruvo_cfg::radio::station_lines(ruvo_cfg::radio::with_stations(text, parsed));
  if (kept.size() != parsed.size()) std::abort();

  // The same bytes as one station given by the page: name before the first NUL, address after it.
  const auto nul = text.find('\0');
  if (nul != std::string_view::npos) {
    ruvo_cfg::radio::Station given{std::string(text.substr(0, nul)), std::string(text.substr(nul + 1))};
    const std::string written = ruvo_cfg::radio::with_stations("", {given});
    if (ruvo_cfg::radio::station_lines(written).size() != (written.empty() ? 0u : 1u)) std::abort();
  }
  return 0;
}
