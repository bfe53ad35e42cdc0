// The launcher's own blocks of a vehicle file that say how a rail vehicle is
// powered, pulls, brakes and couples. Each block is the lines after its keyword
// line; a line is a key and a value. Nothing here opens a file, logs or fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo_vehicle {

// Where the power comes from; one byte.
struct PowerKind {
  enum Value : std::uint8_t { Unset, Overhead, ThirdRail, Onboard };

  Value value = Unset;

  constexpr PowerKind() = default;
  constexpr PowerKind(Value v) : value(v) {}  // NOLINT: a kind is its value
  constexpr operator Value() const { return value; }

  // "wire", "shoe", "diesel" and their kin (trimmed, any ASCII case); Unset for anything else.
  static PowerKind from_name(std::string_view text);
};

// (speed in metres per second, force in newtons)
using CurvePoint = std::pair<float, float>;

struct RailTraction {
  std::vector<CurvePoint> points;
  std::vector<CurvePoint> regen_points;
  float power = 0.0F;  // watts
  float efficiency = 0.9F;

  static RailTraction parse(std::span<const std::string> lines);
};

enum class RailBrakeKind : std::uint8_t { Standard, ElectroPneumatic, Direct };

struct RailBrake {
  std::optional<float> service;
  std::optional<float> emergency;
  float pipe_wave = 250.0F;
  float apply_time = 4.0F;
  float release_time = 12.0F;
  bool blend = true;
  RailBrakeKind kind = RailBrakeKind::Standard;

  static RailBrake parse(std::span<const std::string> lines);
};

enum class CouplerKind : std::uint8_t { Screw, Buffers, Generic, Tightlock };

// A default-constructed coupler holds the defaults of the generic kind.
struct RailCoupler {
  float slack = 0.03F;
  float stiffness = 3000000.0F;
  float damping = 80000.0F;
  float max_force = 900000.0F;
  CouplerKind kind = CouplerKind::Generic;

  static RailCoupler parse(std::span<const std::string> lines);
};

// Each line's key (before its first white space, ASCII lower-cased) and value
// (the rest, trimmed); "//" starts a comment; lines without a blank are skipped.
std::vector<std::pair<std::string, std::string>> pairs(std::span<const std::string> lines);
// The words of a value that read as strict decimal numbers after "," became ".", in order.
std::vector<float> nums(std::string_view value);
// Sorted by speed; of points with equal speed only the first in file order stays.
void curve(std::vector<CurvePoint>& points);

}  // namespace ruvo_vehicle
