/*
 * Turns the text blocks of a vehicle file into the trolleybus structs. take_block() picks a parser
 * by the block's name. The parser has pairs() split the lines into keys and words, reads those
 * words through num() and flag(), and stores plain numbers by way of a table of keys, fields and
 * ranges. Lines are applied in order, so a later line overrides an earlier one. Unknown keys and
 * unreadable numbers are passed over, which leaves the default or the earlier value standing.
 */
#include "ruvo_trolley/def.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_trolley {

namespace {

// Marks an open end of a range. num() never returns an infinite value, so clamping against this
// bound changes nothing.
constexpr float kNoLimit = std::numeric_limits<float>::infinity();

// A numeric key of a block: where its value goes and the range it is held in.
template <class Def>
struct NumberKey {
  // Must be lower case, because pairs() lower-cases the key it is compared with.
  std::string_view key;
  // A pointer to a member lets one function fill whichever float field the row names.
  float Def::*field;
  // Both bounds are allowed values themselves.
  float lo;
  float hi;
};

// Applies `key` when the table has it; false when it does not.
template <class Def, std::size_t N>
bool apply_number(Def& def, const std::array<NumberKey<Def>, N>& table, const KeyValues& kv) {
  for (const NumberKey<Def>& k : table) {
    if (k.key != kv.key) continue;
    // A value that is missing or no number leaves the field alone, yet the key still counts as
    // found. "length 50" is held at 12, while "length long" keeps what was there.
    if (const auto n = num(kv.values, 0)) def.*k.field = std::clamp(*n, k.lo, k.hi);
    return true;
  }
  return false;
}

// "motors" and "steps": clamped first, then the fraction cut off.
void apply_count(std::uint32_t& field, const KeyValues& kv, float lo, float hi) {
  // The clamp has to come before the cast, as converting a negative or too large float to an
  // unsigned integer is undefined. "steps 7.9" gives 7 and "steps 100" gives 60.
  if (const auto n = num(kv.values, 0)) field = static_cast<std::uint32_t>(std::clamp(*n, lo, hi));
}

// A new row needs the array size raised with it. "retriever" gets here only with a readable
// number; PoleDef::parse handles its other forms first.
const std::array<NumberKey<PoleDef>, 15> kPoleNumbers{{
    {"length", &PoleDef::length, 2.0F, 12.0F},
    {"rest_angle", &PoleDef::rest_angle, -10.0F, 30.0F},
    {"work_angle", &PoleDef::work_angle, 5.0F, 70.0F},
    {"max_angle", &PoleDef::max_angle, 10.0F, 80.0F},
    {"tip_force", &PoleDef::tip_force, 20.0F, 600.0F},
    {"mass", &PoleDef::mass, 2.0F, 80.0F},
    {"head_mass", &PoleDef::head_mass, 0.2F, 20.0F},
    {"groove_depth", &PoleDef::groove_depth, 0.005F, 0.15F},
    {"funnel", &PoleDef::funnel, 0.01F, 0.4F},
    {"max_wire_angle", &PoleDef::max_wire_angle, 5.0F, 80.0F},
    {"kink_speed", &PoleDef::kink_speed, 0.2F, 10.0F},
    {"boom_bounce", &PoleDef::boom_bounce, 0.2F, 5.0F},
    {"boom_damping", &PoleDef::boom_damping, 0.02F, 1.0F},
    {"reach", &PoleDef::reach, 1.0F, 30.0F},
    {"retriever", &PoleDef::retriever, 0.0F, kNoLimit},
}};

const std::array<NumberKey<RheostatDef>, 14> kRheostatNumbers{{
    {"gear_ratio", &RheostatDef::gear_ratio, 1.0F, 60.0F},
    {"gear_efficiency", &RheostatDef::gear_efficiency, 0.5F, 1.0F},
    {"armature_ohm", &RheostatDef::armature_ohm, 0.01F, 5.0F},
    {"flux_sat", &RheostatDef::flux_sat, 0.2F, 30.0F},
    {"flux_half_amps", &RheostatDef::flux_half_amps, 1.0F, 500.0F},
    {"start_ohm", &RheostatDef::start_ohm, 0.0F, 50.0F},
    {"step_up_s", &RheostatDef::step_up_s, 0.02F, 3.0F},
    {"step_down_s", &RheostatDef::step_down_s, 0.01F, 3.0F},
    {"current_min", &RheostatDef::current_min, 1.0F, kNoLimit},
    {"brake_current", &RheostatDef::brake_current, 0.0F, kNoLimit},
    {"brake_excitation", &RheostatDef::brake_excitation, 0.05F, 1.0F},
    {"brake_force", &RheostatDef::brake_force, 0.0F, kNoLimit},
    {"overspeed", &RheostatDef::overspeed, 50.0F, kNoLimit},
    // "current_max" is held at "current_min" instead of a fixed bound.
    {"current_max", &RheostatDef::current_max, -kNoLimit, kNoLimit},
}};

// The three voltages have no bounds at all, so "v_min -5" is kept as -5.
const std::array<NumberKey<AsyncDef>, 10> kAsyncNumbers{{
    {"max_force", &AsyncDef::max_force, 0.0F, kNoLimit},
    {"max_power_kw", &AsyncDef::max_power_kw, 1.0F, kNoLimit},
    {"efficiency", &AsyncDef::efficiency, 0.5F, 1.0F},
    {"regen_power_kw", &AsyncDef::regen_power_kw, 0.0F, kNoLimit},
    {"regen_force", &AsyncDef::regen_force, 0.0F, kNoLimit},
    {"v_min", &AsyncDef::v_min, -kNoLimit, kNoLimit},
    {"v_trip", &AsyncDef::v_trip, -kNoLimit, kNoLimit},
    {"v_regen_max", &AsyncDef::v_regen_max, -kNoLimit, kNoLimit},
    {"force_rate", &AsyncDef::force_rate, 100.0F, kNoLimit},
    {"brake_force", &AsyncDef::brake_force, 0.0F, kNoLimit},
}};

const std::array<NumberKey<BatteryDef>, 3> kBatteryNumbers{{
    {"kwh", &BatteryDef::kwh, 0.0F, kNoLimit},
    {"kw", &BatteryDef::kw, 0.0F, kNoLimit},
    {"max_kmh", &BatteryDef::max_kmh, 1.0F, kNoLimit},
}};

// Turns infinity and NaN into none, so that neither can reach a clamp or a field.
std::optional<float> finite(std::optional<float> v) {
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

// The first line with a word decides; its first value word is the number, or
// else the key word itself read without the comma rule.
void take_aux(float& aux, std::span<const std::string> lines) {
  const std::vector<KeyValues> lines_read = pairs(lines);
  if (lines_read.empty()) return;
  const KeyValues& first = lines_read.front();
  // "value 2,5" gives 2.5 here. For "1.5 abc" the value word fails and the key word gives 1.5. A
  // lone "3,5" fails both ways and leaves `aux` as it was.
  std::optional<float> v = num(first.values, 0);
  if (!v) v = finite(ruvo_cfg::number::strict_f32(first.key));
  // Negative numbers become 0.
  if (v) aux = std::max(*v, 0.0F);
}

}  // namespace

// The values are views into `lines`, so the strings must outlive the result. Only the key is a
// copy of its own.
std::vector<KeyValues> pairs(std::span<const std::string> lines) {
  std::vector<KeyValues> out;
  for (const std::string& line : lines) {
    std::string_view text = line;
    // The cut is made before splitting, so a comment may follow a word without a blank: "300//x"
    // still gives "300".
    if (const std::size_t comment = text.find("//"); comment != std::string_view::npos) text = text.substr(0, comment);
    std::vector<std::string_view> words = ruvo_cfg::split_words(text);
    if (words.empty()) continue;
    // The key must be copied before the erase below removes the first word.
    KeyValues kv{ruvo_cfg::ascii_lower(words.front()), {}};
    words.erase(words.begin());
    kv.values = std::move(words);
    out.push_back(std::move(kv));
  }
  return out;
}

std::optional<float> num(std::span<const std::string_view> values, std::size_t index) {
  // Lets callers ask for a word that may not be there, as the three coordinates of "base" do.
  if (index >= values.size()) return std::nullopt;
  return finite(ruvo_cfg::number::strict_f32(values[index], /*comma_is_point=*/true));
}

bool flag(std::span<const std::string_view> values) {
  if (values.empty()) return true;
  const std::string_view w = values.front();
  // The comparison minds case, so "No" and "OFF" count as true, as does any word not listed.
  return !(w == "0" || w == "no" || w == "off" || w == "false");
}

PoleDef PoleDef::parse(std::span<const std::string> lines) {
  PoleDef pole;
  for (const KeyValues& kv : pairs(lines)) {
    if (kv.key == "base" || kv.key == "pos") {
      const auto x = num(kv.values, 0);
      const auto y = num(kv.values, 1);
      const auto z = num(kv.values, 2);
      // The position changes as a whole or not at all: after "base 1 2 3", the line "base 4 x 6"
      // leaves 1, 2, 3.
      if (x && y && z) pole.base = {*x, *y, *z};
    } else if (kv.key == "side") {
      // A bare "side" keeps the side set by an earlier line.
      if (kv.values.empty()) continue;
      if (const auto n = num(kv.values, 0)) {
        // Only the sign counts: "-0.5" gives -1, and both "0" and "2" give 1.
        pole.side = *n < 0 ? -1 : 1;
      } else {
        // Any word other than "left", in whatever case, means 1.
        pole.side = ruvo_cfg::equals_ascii_nocase(kv.values.front(), "left") ? -1 : 1;
      }
    } else if (kv.key == "retriever" && !kv.values.empty() && !num(kv.values, 0)) {
      // A word in place of a number works as a switch: "yes" gives 35 and "off" gives 0. A number
      // such as "12" falls through to the table.
      pole.retriever = flag(kv.values) ? 35.0F : 0.0F;
    } else if (kv.key == "retriever" && kv.values.empty()) {
      // Here a bare key means 0, the opposite of the rule in flag(), so it must not be passed on
      // to that function.
      pole.retriever = 0.0F;
    } else if (kv.key == "motor") {
      pole.motor = flag(kv.values);
    } else if (kv.key == "visible") {
      pole.visible = flag(kv.values);
    } else {
      apply_number(pole, kPoleNumbers, kv);
    }
  }
  return pole;
}

RheostatDef RheostatDef::parse(std::span<const std::string> lines) {
  RheostatDef drive;
  for (const KeyValues& kv : pairs(lines)) {
    if (kv.key == "field_steps") {
      // The list replaces the default steps instead of adding to them, and a bare "field_steps"
      // leaves it empty.
      drive.field_steps.clear();
      for (std::size_t i = 0; i < kv.values.size(); ++i) {
        const auto n = num(kv.values, i);
        // Both ends are excluded. "0.8 0,6 abc 1 0.05" keeps 0.8 and 0.6, in the order written.
        if (n && *n > 0.1F && *n < 1.0F) drive.field_steps.push_back(*n);
      }
    } else if (kv.key == "motors") {
      apply_count(drive.motors, kv, 1.0F, 8.0F);
    } else if (kv.key == "steps") {
      apply_count(drive.steps, kv, 2.0F, 60.0F);
    } else if (kv.key == "current_max") {
      // Compares with the minimum known so far, so line order counts. "current_max 100" becomes
      // 120 against the default minimum, and a later "current_min 50" does not bring it back down.
      if (const auto n = num(kv.values, 0)) drive.current_max = std::max(*n, drive.current_min);
    } else {
      apply_number(drive, kRheostatNumbers, kv);
    }
  }
  // A "current_min" after "current_max" must not leave the maximum below it.
  drive.current_max = std::max(drive.current_max, drive.current_min);
  return drive;
}

AsyncDef AsyncDef::parse(std::span<const std::string> lines) {
  AsyncDef drive;
  for (const KeyValues& kv : pairs(lines)) {
    if (kv.key == "chopper") {
      drive.chopper = flag(kv.values);
    } else {
      apply_number(drive, kAsyncNumbers, kv);
    }
  }
  return drive;
}

BatteryDef BatteryDef::parse(std::span<const std::string> lines) {
  BatteryDef battery;
  for (const KeyValues& kv : pairs(lines)) apply_number(battery, kBatteryNumbers, kv);
  return battery;
}

// Works on the existing object, unlike the other parsers, which start from defaults. Several
// blocks can therefore each rename a few variables.
void VarNames::parse(std::span<const std::string> lines) {
  const std::pair<std::string_view, std::string VarNames::*> names[] = {
      {"direction", &VarNames::direction},
      {"indicator_left", &VarNames::indicator_left},
      {"indicator_right", &VarNames::indicator_right},
      {"raise_request", &VarNames::raise_request},
      {"switch_request", &VarNames::switch_request},
      {"switch_code", &VarNames::switch_code},
      {"switch_channel", &VarNames::switch_channel},
  };
  for (const KeyValues& kv : pairs(lines)) {
    // A key without a name must not blank the variable.
    if (kv.values.empty()) continue;
    for (const auto& [key, field] : names) {
      // Takes the first word only and copies it, since the views are valid only as long as the
      // block's lines.
      if (kv.key == key) this->*field = std::string(kv.values.front());
    }
  }
}

// How a repeated block acts depends on its kind: poles add up, a drive or battery is replaced, and
// variable names are changed in place.
bool TrolleyDef::take_block(std::string_view name, std::span<const std::string> lines) {
  if (name == "trolley_pole") {
    // An empty block still adds a pole, with all its defaults.
    poles.push_back(PoleDef::parse(lines));
  } else if (name == "trolley_rheostat") {
    // Replaces any earlier drive of either type. Nothing is merged, so keys missing from this
    // block go back to their defaults.
    drive_unit = RheostatDef::parse(lines);
  } else if (name == "trolley_async") {
    drive_unit = AsyncDef::parse(lines);
  } else if (name == "trolley_battery") {
    battery = BatteryDef::parse(lines);
  } else if (name == "trolley_vars") {
    vars.parse(lines);
  } else if (name == "trolley_aux") {
    take_aux(aux, lines);
  } else if (name == "trolley_none") {
    // The lines are ignored, and poles or drives already read stay in place.
    none = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace ruvo_trolley
