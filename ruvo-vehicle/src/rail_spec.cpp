/*
 * Turns the line blocks that describe a rail vehicle's power supply, traction, brake and coupler
 * into typed values. pairs splits each line into a key and a value, nums takes the numbers out of
 * the value, and the parse methods pick fields by key, convert units and limit the ranges. Unknown
 * keys are passed over, and a key without a usable number leaves its field as it was.
 */
#include "ruvo_vehicle/rail_spec.hpp"

#include <algorithm>
#include <array>

#include "block_numbers.hpp"
#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_vehicle {

namespace {

using detail::at_least;
using detail::clamped;

// The defaults of one coupler kind, in the units of RailCoupler's fields: forces, damping and
// stiffness are already 1000 times the figures a file would give.
struct CouplerRow {
  CouplerKind kind;
  float max_force, damping, stiffness, slack;
};

constexpr std::array<CouplerRow, 4> kCouplerRows{{
    {CouplerKind::Screw, 850000.0F, 100000.0F, 2000000.0F, 0.3F},
    {CouplerKind::Buffers, 1000000.0F, 150000.0F, 4000000.0F, 0.12F},
    {CouplerKind::Generic, 900000.0F, 80000.0F, 3000000.0F, 0.03F},
    {CouplerKind::Tightlock, 1000000.0F, 100000.0F, 3500000.0F, 0.06F},
}};

// Expects a trimmed, lower-case word, as the comparisons are exact; a word it does not know counts
// as Generic.
CouplerKind coupler_kind(std::string_view word) {
  if (word == "screw") return CouplerKind::Screw;
  if (word == "buffer" || word == "buffers") return CouplerKind::Buffers;
  if (word == "tightlock" || word == "tight_lock") return CouplerKind::Tightlock;
  return CouplerKind::Generic;
}

RailBrakeKind brake_kind(std::string_view word) {
  if (word == "ep" || word == "electropneumatic") return RailBrakeKind::ElectroPneumatic;
  if (word == "direct" || word == "electric" || word == "hydraulic") return RailBrakeKind::Direct;
  return RailBrakeKind::Standard;
}

// A curve line: kilometres per hour and kilonewtons; a force below 0 (or nan) skips it.
void add_point(std::vector<CurvePoint>& points, const std::vector<float>& n) {
  if (n.size() < 2 || !(n[1] >= 0.0F)) return;
  // Stored as metres per second and newtons: "72 150" becomes 20 and 150000.
  points.emplace_back(at_least(n[0], 0.0F) / 3.6F, n[1] * 1000.0F);
}

}  // namespace

// An unknown word gives Unset, which stays distinct from an explicit "none" (Onboard).
PowerKind PowerKind::from_name(std::string_view text) {
  const std::string word = ruvo_cfg::ascii_lower(ruvo_cfg::trim(text));
  if (word == "wire" || word == "catenary" || word == "overhead" || word == "pantograph") return Overhead;
  if (word == "shoe" || word == "thirdrail" || word == "third_rail" || word == "third rail") return ThirdRail;
  if (word == "none" || word == "diesel" || word == "battery" || word == "onboard") return Onboard;
  return Unset;
}

// "Point  72 150 // start" gives "point" and "72 150". A line with a key alone is dropped. Only
// the key is lower-cased, so parsers that compare the value as a word must lower it themselves.
std::vector<std::pair<std::string, std::string>> pairs(std::span<const std::string> lines) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& line : lines) {
    std::string_view text = line;
    if (const std::size_t comment = text.find("//"); comment != std::string_view::npos) text = text.substr(0, comment);
    text = ruvo_cfg::trim(text);
    std::size_t split = 0;
    while (split < text.size() && ruvo_cfg::white_space_at(text, split) == 0) ++split;
    if (split == text.size()) continue;
    out.emplace_back(ruvo_cfg::ascii_lower(text.substr(0, split)), std::string(ruvo_cfg::trim(text.substr(split))));
  }
  return out;
}

// Words that are not numbers are skipped without leaving a gap: "72 km/h 150" gives 72 and 150,
// and "0,5" is read as 0.5.
std::vector<float> nums(std::string_view value) {
  std::vector<float> out;
  for (const std::string_view word : ruvo_cfg::split_words(value)) {
    if (const auto n = ruvo_cfg::number::strict_f32(word, /*comma_is_point=*/true)) out.push_back(*n);
  }
  return out;
}

// Leaves the speeds strictly rising. The sort must be stable: unique keeps the first of equal
// speeds, which is then the one that stood first in the file.
void curve(std::vector<CurvePoint>& points) {
  std::stable_sort(points.begin(), points.end(),
                   [](const CurvePoint& a, const CurvePoint& b) { return a.first < b.first; });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const CurvePoint& a, const CurvePoint& b) { return a.first == b.first; }),
               points.end());
}

RailTraction RailTraction::parse(std::span<const std::string> lines) {
  RailTraction t;
  for (const auto& [key, value] : pairs(lines)) {
    const std::vector<float> n = nums(value);
    if (key == "point") {
      add_point(t.points, n);
    } else if (key == "regen_point") {
      add_point(t.regen_points, n);
    } else if (key == "power_kw" && !n.empty()) {
      t.power = at_least(n[0], 0.0F) * 1000.0F;
    } else if (key == "efficiency" && !n.empty()) {
      t.efficiency = clamped(n[0], 0.3F, 1.0F);
    }
  }
  // Points may stand in any order in the block, so the curves are put in order only after the last
  // line.
  curve(t.points);
  curve(t.regen_points);
  return t;
}

RailBrake RailBrake::parse(std::span<const std::string> lines) {
  RailBrake b;
  for (const auto& [key, value] : pairs(lines)) {
    // Handled before the number check below, which would skip the line because its value is a
    // word.
    if (key == "type") {
      b.kind = brake_kind(ruvo_cfg::ascii_lower(ruvo_cfg::trim(value)));
      continue;
    }
    const std::vector<float> n = nums(value);
    if (n.empty()) continue;
    if (key == "service") {
      // Zero or a negative number is ignored here, not clamped, so the earlier value stays.
      if (n[0] > 0.0F) b.service = n[0];
    } else if (key == "emergency") {
      if (n[0] > 0.0F) b.emergency = n[0];
    } else if (key == "pipe_wave") {
      b.pipe_wave = clamped(n[0], 50.0F, 340.0F);
    } else if (key == "apply_time") {
      b.apply_time = clamped(n[0], 0.1F, 60.0F);
    } else if (key == "release_time") {
      b.release_time = clamped(n[0], 0.1F, 120.0F);
    } else if (key == "blend") {
      // Only numbers switch this: "1" is on, "0" is off, while "true" holds no number and changes
      // nothing.
      b.blend = n[0] > 0.5F;
    }
  }
  return b;
}

RailCoupler RailCoupler::parse(std::span<const std::string> lines) {
  const auto kv = pairs(lines);
  // The kind comes first wherever its line stands, since it sets the defaults
  // that the other lines then override.
  RailCoupler c;
  const auto type = std::find_if(kv.begin(), kv.end(), [](const auto& p) { return p.first == "type"; });
  if (type != kv.end()) c.kind = coupler_kind(ruvo_cfg::ascii_lower(ruvo_cfg::trim(type->second)));
  for (const CouplerRow& row : kCouplerRows) {
    if (row.kind != c.kind) continue;
    c.max_force = row.max_force;
    c.damping = row.damping;
    c.stiffness = row.stiffness;
    c.slack = row.slack;
  }
  for (const auto& [key, value] : kv) {
    const std::vector<float> n = nums(value);
    if (n.empty()) continue;
    if (key == "slack") {
      c.slack = clamped(n[0], 0.0F, 1.0F);
    } else if (key == "damping") {
      // The file gives thousands, and the limits apply after scaling: 120 becomes 120000, and
      // 20000 is held at 10000000. Stiffness and max_force scale the same way; slack is taken as
      // it is.
      c.damping = clamped(n[0] * 1000.0F, 0.0F, 10000000.0F);
    } else if (key == "stiffness") {
      c.stiffness = clamped(n[0] * 1000.0F, 100000.0F, 100000000.0F);
    } else if (key == "max_force") {
      c.max_force = at_least(n[0] * 1000.0F, 50000.0F);
    }
  }
  return c;
}

}  // namespace ruvo_vehicle
