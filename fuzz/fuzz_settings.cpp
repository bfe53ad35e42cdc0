// Any bytes as a settings file: the reader never fails and fills every key with
// a default, and what the writer makes of the result reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruvo_launcher_lib/settings/settings_file.hpp"

namespace {

const nlohmann::json& defaults() {
  static const nlohmann::json d = ruvo_launcher_lib::settings_from_text_on(std::nullopt, false);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool alternative = size > 0 && (data[0] & 1) != 0;
  const nlohmann::json settings = ruvo_launcher_lib::settings_from_text_on(text, alternative);
  if (!settings.is_object()) std::abort();
  for (const auto& [key, value] : defaults().items()) {
    if (!settings.contains(key)) std::abort();
  }
  const std::string once = ruvo_launcher_lib::settings_to_text(settings, text);
  const std::string twice =
      ruvo_launcher_lib::settings_to_text(ruvo_launcher_lib::settings_from_text_on(once, false), once);
  if (twice != once) std::abort();
  return 0;
}
