// A driver's personnel file (Drivers/<name>.rdr): the counters the game and the
// engine keep for one driver. The launcher reads it for the profile and writes
// a fresh one only when the player creates a driver.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_content::driver {

// The hectometres driven with one bus.
struct BusHektom {
  std::string name;
  std::int64_t hektom = 0;

  friend bool operator==(const BusHektom&, const BusHektom&) = default;
};

struct Driver {
  std::filesystem::path path;  // read from, or for a new driver the file it goes to
  std::string name;
  std::string sex;  // "M" or "F"; written as "M" when empty
  std::array<std::int32_t, 2> ident_numbers{};
  std::int32_t stops = 0;
  std::int32_t late = 0;
  std::int32_t early = 0;
  double hektom = 0;  // distance in hectometres
  std::array<std::int32_t, 4> crashs{};  // crashes, people hurt, two kept as read
  double tickets = 0;
  double cash = 0;
  std::array<double, 5> rating{};  // the game's own counters, checked on reading
  std::vector<BusHektom> perbusinfo;  // one entry per bus name, in the order first met

  // Reads the file through the layered file access; the error names the path.
  static ruvo_cfg::Result<Driver> load(const std::filesystem::path& path);
  // The record of lines already read; never fails. Ratings that cannot be the
  // game's counters are reset to zeros, with a line through the log hook.
  static Driver parse(const ruvo_cfg::CfgFile& file);

  // The file's bytes: UTF-16LE after the byte-order mark, CRLF line ends. A
  // name, sex or bus name holding a control character is refused.
  ruvo_cfg::Result<std::string> to_bytes() const;
  // Writes the file at `path`, replacing it; creates no folder.
  ruvo_cfg::Result<void> save(const std::filesystem::path& path) const;

  friend bool operator==(const Driver&, const Driver&) = default;
};

// Adds the count to the first entry of exactly this bus name, or appends one;
// a blank name adds nothing. The sum stops at the 64-bit limits.
void add_bus_hektom(Driver& driver, std::string_view bus, std::int64_t hektom);

// Whether the five values can be the game's rating counters.
bool ratings_consistent(const std::array<double, 5>& rating);

}  // namespace ruvo_content::driver
