// A trolleybus as its vehicle file describes it: current collector poles, a
// rheostat or asynchronous drive, a traction battery, the script variables
// that carry its signals, an auxiliary value and a marker. The blocks are the
// launcher's own; nothing here opens a file, logs or fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ruvo_trolley {

// One line of a block: its first word lower-cased, then the other words as written.
struct KeyValues {
  std::string key;
  std::vector<std::string_view> values;  // views into the block's lines
};

// The lines' keys and values; "//" starts a comment, lines without a word are skipped.
std::vector<KeyValues> pairs(std::span<const std::string> lines);
// The value word at `index` with "," read as "."; none when it is missing, is
// not a decimal number, or is infinite or not a number as a 32-bit float.
std::optional<float> num(std::span<const std::string_view> values, std::size_t index);
// True without a value word; false only for a first word "0", "no", "off" or "false", as written.
bool flag(std::span<const std::string_view> values);

struct PoleDef {
  std::array<float, 3> base{0.35F, -1.0F, 3.0F};
  float length = 6.6F;
  float rest_angle = 2.5F;
  float work_angle = 26.0F;
  float max_angle = 45.0F;
  float tip_force = 120.0F;
  float mass = 16.0F;
  float head_mass = 3.0F;
  float groove_depth = 0.06F;
  float funnel = 0.12F;
  float max_wire_angle = 40.0F;
  float kink_speed = 3.0F;
  float retriever = 0.0F;
  float boom_bounce = 1.1F;
  float boom_damping = 0.12F;
  float reach = 9.0F;
  std::int8_t side = 1;
  bool motor = false;
  bool visible = true;

  static PoleDef parse(std::span<const std::string> lines);
};

// A default-constructed value holds the defaults.
struct RheostatDef {
  std::vector<float> field_steps{0.72F, 0.5F};
  std::uint32_t motors = 1;
  float gear_ratio = 9.6F;
  float gear_efficiency = 0.93F;
  float armature_ohm = 0.14F;
  float flux_sat = 3.3F;
  float flux_half_amps = 25.0F;
  std::uint32_t steps = 14;
  float start_ohm = 2.6F;
  float step_up_s = 0.22F;
  float step_down_s = 0.08F;
  float current_min = 120.0F;
  float current_max = 310.0F;
  float brake_current = 220.0F;
  float brake_excitation = 0.75F;
  float brake_force = 56000.0F;
  float overspeed = 380.0F;

  static RheostatDef parse(std::span<const std::string> lines);
};

struct AsyncDef {
  float max_force = 30000.0F;
  float max_power_kw = 170.0F;
  float efficiency = 0.9F;
  float regen_power_kw = 150.0F;
  float regen_force = 26000.0F;
  float v_min = 480.0F;
  float v_trip = 380.0F;
  float v_regen_max = 720.0F;
  float force_rate = 60000.0F;
  float brake_force = 56000.0F;
  bool chopper = true;

  static AsyncDef parse(std::span<const std::string> lines);
};

struct BatteryDef {
  float kwh = 4.0F;
  float kw = 30.0F;
  float max_kmh = 15.0F;

  static BatteryDef parse(std::span<const std::string> lines);
};

// A default-constructed value holds the defaults.
struct VarNames {
  std::string direction = "Trolley_Direction";
  std::string indicator_left = "Blinker_Left";
  std::string indicator_right = "Blinker_Right";
  std::string raise_request = "Trolley_Poles_Raise";
  std::string switch_request = "Trolley_Switch_Request";
  std::string switch_code = "Trolley_Switch_Code";
  std::string switch_channel = "Trolley_Switch_Channel";

  // Applies the lines in place: names a block leaves out keep their value.
  void parse(std::span<const std::string> lines);
};

using DriveUnit = std::variant<RheostatDef, AsyncDef>;

struct TrolleyDef {
  std::vector<PoleDef> poles;
  VarNames vars;
  std::optional<DriveUnit> drive_unit;
  std::optional<BatteryDef> battery;
  float aux = 0.0F;
  bool none = false;

  // Applies one block when `name` is exactly one of the seven lower-case block
  // names and answers true; otherwise answers false and changes nothing.
  bool take_block(std::string_view name, std::span<const std::string> lines);
};

}  // namespace ruvo_trolley
