/*
 * Checks how transport modes are read from text and gathered in a bit set. from_keyword accepts
 * the fixed keywords, from_name the everyday names, and parse_names cuts a list and sets a bit for
 * each name it knows. A mode's value is its bit position, from Bus at 0 to Trolleybus at 4, which
 * is where the expected sums come from.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ruvo_cfg/transport.hpp"

using namespace ruvo_cfg;

namespace {
using M = TransportMode;
const std::optional<TransportMode> none;
}  // namespace

// Letter case and outer white space do not matter, but the rest must be the whole keyword: a
// shortened or lengthened one gives no mode.
TEST(Transport, FromKeyword) {
  const std::pair<std::string, std::optional<TransportMode>> cases[] = {
      {"bus_transport", M::Bus},
      {"  Tram_Transport \t", M::Tram},
      {"RAILWAY_TRANSPORT", M::Railway},
      {"metro_transport", M::Metro},
      {"trolleybus_transport\xC2\xA0", M::Trolleybus},
      {"tram", none},
      {"tram_transport2", none},
      {"", none},
  };
  for (const auto& [text, mode] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TransportMode::from_keyword(text), mode);
  }
}

// The hyphen may be left out but not replaced by a space. Plurals are not derived by rule:
// "Trolleybuses" is known, "buses" is not.
TEST(Transport, FromName) {
  const std::pair<std::string, std::optional<TransportMode>> cases[] = {
      {"Coach", M::Bus},         {"strassenbahn", M::Tram}, {"S-Bahn", M::Railway},   {"SBAHN", M::Railway},
      {"freight", M::Railway},   {"U-Bahn", M::Metro},      {"underground", M::Metro}, {" Trolleybuses ", M::Trolleybus},
      {"trolleycoach", M::Trolleybus},
      {"buses", none},           {"s bahn", none},          {"", none},              {"stra\xC3\x9f" "enbahn", none},
  };
  for (const auto& [text, mode] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TransportMode::from_name(text), mode);
  }
}

TEST(Transport, ModeValuesAreBitPositions) {
  ModeSet s;
  EXPECT_TRUE(s.empty());
  s.insert(M::Trolleybus);
  s.insert(M::Tram);
  // 1 << 4 for Trolleybus plus 1 << 1 for Tram.
  EXPECT_EQ(s.bits, 16 + 2);
  EXPECT_TRUE(s.contains(M::Tram));
  EXPECT_FALSE(s.contains(M::Bus));
}

// Unknown names and empty fields are skipped without failing the list, and a repeated mode sets
// the same bit again: "bus,ferry,coach" gives 1.
TEST(Transport, ParseNames) {
  const std::pair<std::string, int> cases[] = {
      {"bus, tram;;metro", 11},
      {"ferry", 0},
      {"", 0},
      {"Tram tram,TRAM", 2},
      {"rail\xE3\x80\x80subway\ttrolley\n", 4 + 8 + 16},  // Unicode white space separates too
      {"bus,ferry,coach", 1},
      {"u-bahn;s-bahn", 8 + 4},
  };
  for (const auto& [text, bits] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ModeSet::parse_names(text).bits, bits);
  }
}
