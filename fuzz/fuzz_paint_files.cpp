// Any bytes as a paint scheme file, then the variables of its paints: nothing
// fails, every paint name is unique without regard to ASCII case, and every
// variable's values are distinct, sorted and named by their paints.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/catalog/paints.hpp"
#include "ruvo_launcher_lib/catalog/vehicle_folder.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ruvo_launcher_lib::PaintSchemes p;
  // Twice, as two files naming the same paints.
  const auto file = ruvo_cfg::CfgFile::from_bytes("fuzz.cti", bytes);
  ruvo_launcher_lib::add_paint_file(file, p);
  const std::size_t once = p.paint_names.size();
  ruvo_launcher_lib::add_paint_file(file, p);
  check(p.paint_names.size() == once);
  check(p.paint_settings.size() == p.paint_names.size());
  std::set<std::string> keys;
  for (std::size_t i = 0; i < p.paint_names.size(); ++i) {
    check(!p.paint_names[i].empty());
    check(p.paint_settings[i].first == p.paint_names[i]);
    check(keys.insert(ruvo_cfg::ascii_lower(p.paint_names[i])).second);
  }
  std::set<std::string> variable_keys;
  for (const auto& v : ruvo_launcher_lib::vehicle_variables(p.paint_settings)) {
    check(variable_keys.insert(ruvo_cfg::ascii_lower(v.name)).second);
    check(v.onboard_computer == ruvo_launcher_lib::is_onboard_computer(v.name));
    std::set<std::string> texts;
    for (const auto& value : v.values) {
      check(!value.value.empty() && value.value.find('e') == std::string::npos);
      check(texts.insert(value.value).second);
      check(!value.paints.empty());
      for (std::size_t i = 1; i < value.paints.size(); ++i) check(value.paints[i - 1] < value.paints[i]);
    }
  }
  return 0;
}
