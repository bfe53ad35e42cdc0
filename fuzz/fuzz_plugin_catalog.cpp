// Any bytes as the plugin catalogue and as the add-on list: reading never
// crashes; every entry kept passes the rules again and writes back to the same
// entry; every add-on answered has a checked homepage and no picture (none is
// served here).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruvo_launcher_api/addons.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/plugins/plugin_catalog.hpp"

namespace catalog = ruvo_launcher_lib::plugin_catalog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = ruvo_launcher_api::lossy_utf8(bytes);
  if (auto kept = catalog::parse(text)) {
    for (const catalog::Entry& e : *kept) {
      if (catalog::problem(e)) __builtin_trap();
      const auto again = catalog::parse(nlohmann::json{{"version", 1}, {"plugins", {e.to_json()}}}.dump());
      if (!again || again->size() != 1 || again->front().to_json() != e.to_json()) __builtin_trap();
    }
  }
  const auto fetch = [&](const std::string& address, std::uint64_t) -> ruvo_cfg::Result<std::string> {
    if (address == "list") return bytes;
    return ruvo_cfg::fail("not served");
  };
  if (auto list = ruvo_launcher_api::addons::list_from("list", "pictures", fetch)) {
    for (const auto& a : *list) {
      if (!a["icon"].is_null() || !ruvo_launcher_api::addons::homepage_ok(a["homepage"].get<std::string>())) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
