// The five kinds of transport a map, a vehicle or a line serves, and sets of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ruvo_cfg {

// One byte; the value is the mode's bit position in a ModeSet.
struct TransportMode {
  enum Value : std::uint8_t { Bus, Tram, Railway, Metro, Trolleybus };

  Value value = Bus;

  constexpr TransportMode() = default;
  constexpr TransportMode(Value v) : value(v) {}  // NOLINT: a mode is its value
  constexpr operator Value() const { return value; }

  // A map keyword such as "tram_transport" (trimmed, any ASCII case).
  static std::optional<TransportMode> from_keyword(std::string_view text);
  // A free-text name such as "tram", "streetcar" or "S-Bahn" (trimmed, any ASCII case).
  static std::optional<TransportMode> from_name(std::string_view text);
};

// A set of modes as a bit mask: bus 1, tram 2, railway 4, metro 8, trolleybus 16.
struct ModeSet {
  std::uint8_t bits = 0;

  constexpr bool contains(TransportMode m) const { return (bits >> m.value) & 1U; }
  constexpr void insert(TransportMode m) { bits = static_cast<std::uint8_t>(bits | (1U << m.value)); }
  constexpr bool empty() const { return bits == 0; }
  friend constexpr bool operator==(ModeSet, ModeSet) = default;

  // Names cut at commas, semicolons and white space; unknown names are ignored.
  static ModeSet parse_names(std::string_view text);
};

static_assert(sizeof(TransportMode) == 1 && sizeof(ModeSet) == 1);

}  // namespace ruvo_cfg
