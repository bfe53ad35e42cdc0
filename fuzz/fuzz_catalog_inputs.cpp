// What the catalog reads from outside, from any bytes; the first byte picks:
// the six records read back from any JSON (what reads is written and reads
// back equal), a description file's bytes (decoded, split into names and
// description), or a lesson page (markup removed). Nothing crashes, and the
// texts that come out are well-formed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"
#include "ruvo_launcher_lib/catalog/dsc.hpp"
#include "ruvo_launcher_lib/catalog/tutorials.hpp"

namespace {

using nlohmann::json;
using namespace ruvo_launcher_lib;

void check(bool ok) {
  if (!ok) std::abort();
}

// Well-formed UTF-8: dump refuses anything else.
bool utf8(const std::string& text) {
  try {
    (void)json(text).dump();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

template <class R>
void round_trip(const json& value, bool finite_floats = true) {
  const auto read = R::read(value);
  if (!read) return;
  const json written = json(*read);
  const auto again = R::read(written);
  if (!finite_floats) return;
  check(again.has_value() && *again == *read);
  check(json(*again) == written);
}

void records(std::string_view text) {
  const auto value = ruvo_cfg::json_read::parse(text);
  if (!value) return;
  round_trip<MapInfo>(*value);
  round_trip<EntryInfo>(*value);
  round_trip<VehicleInfo>(*value);
  round_trip<VehicleVariable>(*value);
  round_trip<VehicleVariableValue>(*value);
  if (const auto w = WeatherInfo::read(*value)) {
    round_trip<WeatherInfo>(*value, std::isfinite(w->fog_m) && std::isfinite(w->temp));
  }
  // Each element of a list, too, as the content index reads its lists.
  if (value->is_array()) {
    for (const json& e : *value) {
      round_trip<MapInfo>(e);
      round_trip<VehicleInfo>(e);
    }
  }
}

void description(std::string_view bytes) {
  const std::string text = encoding_latin1(bytes);
  check(utf8(text));
  const Dsc dsc = parse_dsc(text);
  for (const std::string& name : dsc.names) {
    check(!name.empty() && name == ruvo_cfg::trim(name));
    check(name.find('\n') == std::string::npos);
  }
  check(dsc.description == ruvo_cfg::trim(dsc.description));
}

void lesson(std::string_view bytes) {
  const auto [title, text] = lesson_text(bytes);
  check(utf8(title) && utf8(text));
  check(title.find('\n') == std::string::npos);
  check(title == ruvo_cfg::trim(title));
  if (title.empty()) check(text.empty());
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    check(!line.empty() && line == ruvo_cfg::trim(line));
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      records(rest);
      break;
    case 1:
      description(rest);
      break;
    default:
      lesson(rest);
      break;
  }
  return 0;
}
