// Any bytes become a vehicle file: the whole reader runs over it with every
// block kind, the input's first line choosing a prefix that opens one of the
// launcher's own blocks, and the queries that read no files answer something
// sane. The block readers also get the lines straight.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/text.hpp"
#include "ruvo_trolley/def.hpp"
#include "ruvo_vehicle/rail_spec.hpp"
#include "ruvo_vehicle/vehicle.hpp"

namespace {

using namespace ruvo_vehicle;

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG and a broken rule
// reaches the fuzzer as a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

// The input's first byte picks an entry modulo the 20 here, so inserting or reordering entries
// changes what every saved input means. The empty entry leaves the text without a prefix. Byte
// 0x83 is 131, and 131 % 20 = 11 gives "[trolley_vars]"; its high bit also selects the .rvh name.
constexpr std::string_view kBlocks[] = {
    "", "[newachse]\n", "[new_attachment]\n", "[rail_traction]\n", "[rail_brake]\n", "[rail_coupler]\n",
    "[suspension]\n", "[trolley_pole]\n", "[trolley_rheostat]\n", "[trolley_async]\n", "[trolley_battery]\n",
    "[trolley_vars]\n", "[trolley_aux]\n", "[varnamelist]\n", "[description]\n", "[registration_list]\n",
    "[couple_back]\n", "[add_camera_reflexion_2]\n", "[boundingbox]\n", "[procedural_dirt_rate]\n",
};

void check_vehicle(const Vehicle& v, std::size_t lines) {
  // The index may equal the line count, so a block noted at the very end of the file still passes.
  for (const auto& [name, index] : v.unknown_blocks) check(!name.empty() && index <= lines);
  if (v.procedural_dirt_rate) check(*v.procedural_dirt_rate >= 0 && *v.procedural_dirt_rate <= 20);
  if (v.bounding_box) {
    // The sign bit is tested rather than "< 0", so a negative zero fails as well.
    for (int i = 0; i < 3; ++i) check(!std::signbit((*v.bounding_box)[i]));
  }
  // A NaN compares false with everything, so these range checks reject it too.
  for (const Suspension& s : v.suspensions) check(s.friction >= 0 && s.progression >= 0);
  if (v.rail_traction) {
    for (const auto& pts : {v.rail_traction->points, v.rail_traction->regen_points}) {
      for (std::size_t i = 0; i < pts.size(); ++i) {
        check(pts[i].first >= 0 && pts[i].second >= 0);
        // Strictly rising: two points with the same first value fail.
        if (i > 0) check(pts[i - 1].first < pts[i].first);
      }
    }
  }
  if (v.rail_coupler) check(v.rail_coupler->max_force >= 50000);
  for (const ruvo_trolley::PoleDef& p : v.trolley.poles) {
    check(p.side == 1 || p.side == -1);
    check(p.length >= 2 && p.length <= 12 && p.retriever >= 0);
  }
  if (v.trolley.drive_unit) {
    if (const auto* r = std::get_if<ruvo_trolley::RheostatDef>(&*v.trolley.drive_unit)) {
      check(r->current_max >= r->current_min && r->motors >= 1 && r->motors <= 8 && r->steps >= 2 && r->steps <= 60);
      for (float f : r->field_steps) check(f > 0.1F && f < 1.0F);
    }
  }
  check(std::isfinite(v.trolley.aux) && v.trolley.aux >= 0);

  const ruvo_cfg::ModeSet modes = v.transport_modes();
  // Below 32 means that only the five lowest mode bits may be set.
  check(!modes.empty() && modes.bits < 32);
  // The two queries must agree both ways: a rail mode exactly when the vehicle is rail.
  if (const auto rail = v.rail_mode()) {
    check(v.is_rail());
    check(*rail == ruvo_cfg::TransportMode::Tram || *rail == ruvo_cfg::TransportMode::Railway ||
          *rail == ruvo_cfg::TransportMode::Metro);
  } else {
    check(!v.is_rail());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view prefix = size > 0 ? kBlocks[data[0] % std::size(kBlocks)] : "";
  // The selector byte is dropped from the text. Empty input has none, so the offset is then 0 and
  // data is never read.
  const std::string text = std::string(prefix) + std::string(input.substr(size > 0 ? 1 : 0));
  // A folder that does not exist: the lists resolve their names without finding anything.
  const char* name = size > 0 && (data[0] & 0x80) ? "/nonexistent-fuzz/vehicle.rvh" : "/nonexistent-fuzz/vehicle.bus";
  const ruvo_cfg::CfgFile file = ruvo_cfg::CfgFile::from_bytes(name, text);
  check_vehicle(Vehicle::parse(file), file.lines.size());

  const std::vector<std::string> lines = file.lines.to_strings();
  (void)RailTraction::parse(lines);
  (void)RailBrake::parse(lines);
  (void)RailCoupler::parse(lines);
  const Suspension s = Suspension::parse(lines);
  // Only a NaN differs from itself, so the level time is either NaN or within 0.2 to 120.
  check(s.level_time != s.level_time || (s.level_time >= 0.2F && s.level_time <= 120.0F));
  ruvo_trolley::TrolleyDef t;
  // One definition takes all the blocks in turn, so state left by an earlier block is still there
  // for the next. Each name must be accepted whatever the lines hold, and after the round there is
  // exactly one pole and the none flag is set.
  for (std::string_view block : {"trolley_pole", "trolley_rheostat", "trolley_async", "trolley_battery",
                                 "trolley_vars", "trolley_aux", "trolley_none"}) {
    check(t.take_block(block, lines));
  }
  check(t.poles.size() == 1 && t.none);
  return 0;
}
