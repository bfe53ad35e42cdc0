// Any bytes as the AI-lists editor's groups and rules from the page: reading
// never crashes; a list that reads goes out as JSON that reads back to the
// same records, and every group can be written for the game file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include <string>

#include "ruvo_launcher_lib/player/ai_lists.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ai = ruvo_launcher_lib::ai_lists;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;

  if (auto groups = ai::read_groups(value)) {
    const nlohmann::json out = *groups;
    const auto back = ai::read_groups(out);
    if (!back || *back != *groups) std::abort();
    for (const ai::GroupJson& g : *groups) {
      if (g.to_group().to_cfg().find("inf") != std::string::npos && g.name.find("inf") == std::string::npos) {
        // A weight is written as a number, never as a word.
        bool named = false;
        for (const auto& v : g.vehicles) named = named || v.file.find("inf") != std::string::npos;
        for (const auto& t : g.typgroups) named = named || t.file.find("inf") != std::string::npos;
        if (!named && !(g.hof && g.hof->find("inf") != std::string::npos)) {
          for (const auto& t : g.typgroups) {
            for (const auto& e : t.entries) {
              named = named || (e.number + e.registration + e.paint).find("inf") != std::string::npos;
            }
          }
          if (!named) std::abort();
        }
      }
    }
  }
  if (auto rules = ai::read_rules(value)) {
    const nlohmann::json out = *rules;
    const auto back = ai::read_rules(out);
    if (!back || *back != *rules) std::abort();
  }
  return 0;
}
