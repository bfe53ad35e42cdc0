/*
 * Maps words to transport modes through two fixed tables, one for keywords and one for everyday
 * names, which share a single lookup that ignores ASCII case and outer white space.
 * ModeSet::parse_names cuts a list into names and sends each through the second table. Unknown
 * words give no mode rather than an error.
 */
#include "ruvo_cfg/transport.hpp"

#include <utility>

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_cfg {

namespace {

using Mode = TransportMode;

constexpr std::pair<std::string_view, Mode::Value> keywords[] = {
    {"bus_transport", Mode::Bus},
    {"tram_transport", Mode::Tram},
    {"railway_transport", Mode::Railway},
    {"metro_transport", Mode::Metro},
    {"trolleybus_transport", Mode::Trolleybus},
};

// Several names may share a mode. One containing white space would work in from_name but not in
// parse_names, which splits there.
constexpr std::pair<std::string_view, Mode::Value> names[] = {
    {"bus", Mode::Bus},
    {"coach", Mode::Bus},
    {"tram", Mode::Tram},
    {"tramway", Mode::Tram},
    {"streetcar", Mode::Tram},
    {"strassenbahn", Mode::Tram},
    {"rail", Mode::Railway},
    {"railway", Mode::Railway},
    {"train", Mode::Railway},
    {"freight", Mode::Railway},
    {"sbahn", Mode::Railway},
    {"s-bahn", Mode::Railway},
    {"metro", Mode::Metro},
    {"subway", Mode::Metro},
    {"underground", Mode::Metro},
    {"ubahn", Mode::Metro},
    {"u-bahn", Mode::Metro},
    {"trolley", Mode::Trolleybus},
    {"trolleybus", Mode::Trolleybus},
    {"trolleybuses", Mode::Trolleybus},
    {"trolleycoach", Mode::Trolleybus},
};

// The tables hold lower-case names only, so a case-blind comparison is the same
// as lowering the text first.
template <std::size_t N>
std::optional<TransportMode> lookup(const std::pair<std::string_view, Mode::Value> (&table)[N],
                                    std::string_view text) {
  const std::string_view t = trim(text);
  for (const auto& [name, mode] : table) {
    if (equals_ascii_nocase(t, name)) return TransportMode(mode);
  }
  return std::nullopt;
}

}  // namespace

std::optional<TransportMode> TransportMode::from_keyword(std::string_view text) { return lookup(keywords, text); }

std::optional<TransportMode> TransportMode::from_name(std::string_view text) { return lookup(names, text); }

// "Bus, coach;tram" gives the bus and tram modes; unknown names are dropped silently.
ModeSet ModeSet::parse_names(std::string_view text) {
  ModeSet set;
  std::size_t start = 0;
  std::size_t i = 0;
  const auto take = [&](std::size_t end) {
    if (auto m = TransportMode::from_name(text.substr(start, end - start))) set.insert(*m);
  };
  while (i < text.size()) {
    // White space may take several bytes, so sep holds the length to step over.
    std::size_t sep = (text[i] == ',' || text[i] == ';') ? 1 : white_space_at(text, i);
    if (sep == 0) {
      ++i;
      continue;
    }
    // Between a comma and a blank the name is empty, which equals no table entry and adds nothing.
    take(i);
    i += sep;
    start = i;
  }
  // The last name has no separator behind it.
  take(text.size());
  return set;
}

}  // namespace ruvo_cfg
