// The infrastructure documents of a map's transport folder: track rules
// (network.cfg), switches (switches.cfg), depots with their gates (depots.cfg)
// and signals with the blocks they guard (signals.cfg). Each parser keeps every
// record it reads, falls back to defaults for bad values and reports each
// problem as an issue; none of them fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruvo_cfg/transport.hpp"
#include "ruvo_transit/doc.hpp"

namespace ruvo_transit::infra {

using ruvo_cfg::ModeSet;

// A map tile: two 32-bit whole numbers.
using Tile = std::pair<std::int32_t, std::int32_t>;

// What feeds a track. `Unset` has no name: a rule without a usable power.
struct Power {
  enum Value : std::uint8_t { Unset, Catenary, ThirdRail, Unpowered, Diesel };
  Value value = Unset;

  constexpr Power() = default;
  constexpr Power(Value v) : value(v) {}  // NOLINT: a power is its value
  constexpr operator Value() const { return value; }

  // The name trimmed and with letters A to Z lower-cased; none for an unknown one.
  static std::optional<Power> from_name(std::string_view text);
};

struct SwitchKind {
  enum Value : std::uint8_t { Simple, Crossover, DoubleSlip, Diamond, Scissors, Wire };
  Value value = Simple;

  constexpr SwitchKind() = default;
  constexpr SwitchKind(Value v) : value(v) {}  // NOLINT: a kind is its value
  constexpr operator Value() const { return value; }

  static std::optional<SwitchKind> from_name(std::string_view text);
};

enum class SwitchDrive : std::uint8_t { Auto, Manual, Interlocked };
enum class SwitchDefault : std::uint8_t { Straight, Diverging };

struct SignalKind {
  enum Value : std::uint8_t { Main, Distant, Shunt, Block, Speed, Tram };
  Value value = Main;

  constexpr SignalKind() = default;
  constexpr SignalKind(Value v) : value(v) {}  // NOLINT: a kind is its value
  constexpr operator Value() const { return value; }

  static std::optional<SignalKind> from_name(std::string_view text);
};

// One [track] block: which tracks it selects (file, tile or id) and what it says of them.
struct TrackRule {
  std::optional<std::int64_t> id;
  std::optional<std::string> file;
  std::optional<Tile> tile;
  Power power;
  ModeSet modes;
  std::optional<bool> street;
  std::optional<bool> tunnel;
  std::optional<float> speed;  // metres per second
  std::optional<float> gauge;
  std::size_t line = 0;
};

struct Network {
  std::vector<TrackRule> rules;

  static Network parse(std::string_view text, std::string_view file, std::vector<Issue>& issues);
};

struct Switch {
  std::string id;
  SwitchKind kind;
  SwitchDrive drive = SwitchDrive::Auto;
  SwitchDefault default_ = SwitchDefault::Straight;
  ModeSet modes;
  std::optional<std::int64_t> object;
  std::optional<Point> pos;
  std::uint8_t branches = 2;  // 2 to 8
  std::optional<float> diverging_speed;  // metres per second
  std::optional<std::string> locked_by;
  std::optional<Tile> tile;
  std::uint32_t straight_path = 0;  // 0 to 255
  std::vector<std::uint16_t> diverging_path;
  std::size_t line = 0;
};

struct Switches {
  std::vector<Switch> switches;

  static Switches parse(std::string_view text, std::string_view file, std::vector<Issue>& issues);
};

struct Depot {
  std::string id;
  std::string name;
  ModeSet modes;
  std::vector<Point> gates;
  std::uint32_t capacity = 0;
  std::optional<std::string> ai_group;
  std::optional<std::string> station;
  bool turning_loop = false;
  std::size_t line = 0;
};

struct Depots {
  std::vector<Depot> depots;

  static Depots parse(std::string_view text, std::string_view file, std::vector<Issue>& issues);
};

struct Signal {
  std::string id;
  SignalKind kind;
  ModeSet modes;
  std::optional<std::int64_t> object;
  std::optional<std::string> block;  // the id of the signal's block
  std::size_t line = 0;
};

// One [block] of signals.cfg: a stretch of track a signal guards.
struct Block_ {
  std::string id;
  ModeSet modes;
  float length = 0;  // metres
  std::optional<Point> from;
  std::optional<Point> to;
  std::vector<std::string> next;
  std::size_t line = 0;
};

struct Signals {
  std::vector<Signal> signals;
  std::vector<Block_> blocks;

  static Signals parse(std::string_view text, std::string_view file, std::vector<Issue>& issues);
};

// Every `modes` entry, then every `mode` entry, joined. An entry naming no known
// mode is an error; so is a block that must have modes and has neither key.
ModeSet modes_of(const doc::Block& block, Issues& issues, bool required);

}  // namespace ruvo_transit::infra
