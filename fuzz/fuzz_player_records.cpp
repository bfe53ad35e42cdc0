// Any bytes as a drive-history record, as one value of an otherwise whole
// record, and as the head of a saved situation: reading never crashes; a
// record that reads goes out as JSON that reads back to the same record and
// earns no negative experience; a map reference's comparable form is its own
// comparable form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruvo_cfg/text.hpp"
#include "ruvo_launcher_lib/player/profiles.hpp"
#include "ruvo_launcher_lib/player/situations.hpp"

namespace {

namespace lib = ruvo_launcher_lib;

constexpr std::string_view kRecordKeys[] = {"time",    "driver", "map",   "bus",     "line",    "tour",   "seconds",
                                            "metres",  "stops",  "early", "late",    "tickets", "cash",   "crashes",
                                            "hurt",    "jolts",  "driving", "comfort", "ticketing"};

// A whole record whose member `key` holds the raw JSON text `value`.
std::string record_with(std::string_view key, std::string_view value) {
  std::string text = "{";
  for (const std::string_view k : kRecordKeys) {
    if (text.size() > 1) text += ',';
    text += '"';
    text += k;
    text += "\":";
    if (k == key) {
      text += value;
    } else if (k == "driver" || k == "map" || k == "bus" || k == "line" || k == "tour") {
      text += "\"x\"";
    } else {
      text += "1";
    }
  }
  return text + "}";
}

void check_record(std::string_view text) {
  if (const auto record = lib::parse_session(text)) {
    if (lib::xp_of(*record) < 0) std::abort();
    const nlohmann::json out = *record;
    const auto back = lib::parse_session(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!back || !(*back == *record)) std::abort();
    const lib::Level level = lib::level_of(lib::xp_of(*record));
    if (level.level < 1 || level.next_level_xp <= 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_record(bytes);
  if (size > 0) check_record(record_with(kRecordKeys[data[0] % std::size(kRecordKeys)], bytes.substr(1)));
  const std::string head = ruvo_cfg::decode_text(bytes);
  if (const auto map = lib::situations::situation_map(head)) {
    const std::string form = lib::situations::same_map(*map);
    if (lib::situations::same_map(form) != form) std::abort();
  }
  return 0;
}
