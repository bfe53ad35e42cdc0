// The power supply of electric lines: the overhead wire (catenary.cfg) and the
// third rail (thirdrail.cfg), one grammar read by one parser that is told which
// file it reads. The parse keeps every record, falls back to defaults for bad
// values and reports each problem as an issue; it never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/transport.hpp"
#include "ruvo_transit/doc.hpp"

namespace ruvo_transit::electric {

enum class CurrentKind : std::uint8_t { Dc, Ac };

// A stretch of wire or rail fed as one.
struct Section {
  std::string id;
  std::string name;
  bool live = true;  // only a readable false value switches it off
  float feeder_ohm = 0.05F;
  float regen_kw = 0;
  std::size_t line = 0;
};

struct Span {
  std::string section;
  std::vector<Point> points;
  std::size_t line = 0;
};

// A break between sections: a gap or an insulator.
struct Gap {
  std::vector<std::string> between;
  Point pos{};
  float length = 0;  // metres
  std::size_t line = 0;
};

// A frog of the overhead wire (catenary.cfg only).
struct WireSwitch {
  std::string id;
  std::string mode;  // "power", "indicator" or "fixed"; an invalid value as written, lower-cased
  Point pos{};
  std::size_t line = 0;
};

// One file's records. The field values here are those of a file without a net
// block; a net block sets each net field, with the file's own defaults.
struct Electrification {
  bool third_rail = false;
  CurrentKind kind = CurrentKind::Dc;
  float voltage = 0;
  std::uint8_t wires = 1;
  ruvo_cfg::ModeSet modes;
  std::int8_t side = 0;  // -1 left, +1 right
  bool bottom = false;
  float spacing = 0;  // metres
  float height = 0;   // metres
  std::vector<Section> sections;
  std::vector<Span> spans;
  std::vector<Gap> gaps;
  std::vector<WireSwitch> switches;

  // `third_rail` says which of the two files the text is.
  static Electrification parse(std::string_view text, std::string_view file, bool third_rail,
                               std::vector<Issue>& issues);

  // The first section whose id equals `id` with letters A to Z folded, or none.
  const Section* section(std::string_view id) const;
};

}  // namespace ruvo_transit::electric
