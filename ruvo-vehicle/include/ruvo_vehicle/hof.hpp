// HOF files: the destination display and on-board information system a bus
// uses on one map or for one operator. `Hof` is the one parsed form the rest
// of the launcher reads; the lookups and the matching build on it
// (hof_depot.hpp, hof_words.hpp, hof_match.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_vehicle::hof {

// One destination.
struct Terminus {
  std::int32_t code = 0;             // the number the information system and the routes use
  bool all_exit = false;
  std::string name;
  std::vector<std::string> strings;  // display texts (sign lines and the like)
  std::optional<std::string> alias;  // the name again for an ordinary terminus; none for all-exit
};

struct BusStop {
  std::string name;
  std::vector<std::string> strings;  // display texts
};

// One information-system trip, its four texts as the file writes them.
struct InfoTrip {
  std::string code;           // route code; the line number is code / 100 (12301 -> line 123)
  std::string route;          // the line's name as shown on the route comes before the first "->"
  std::string terminus_code;  // compared with Terminus::code
  std::string line;
  std::vector<std::string> stops;  // always empty: the stops are Hof::trip_stops at the same index
};

// A display name as the name cache hands it out, shared with the cache; null
// when the file could not be read.
using Name = std::shared_ptr<const std::string>;

// A count from the file may ask for far more display texts than the file has
// lines; the empty texts that stand in for missing lines (past the end of the
// file, or filling a list line up to the count) stop at this many per file.
inline constexpr std::size_t kMaxMissingTexts = std::size_t{1} << 20;

// One parsed HOF file. Plain data; every list keeps file order.
struct Hof {
  std::filesystem::path path;  // as it was read from
  std::string name;            // display name
  std::string service_trip;
  std::vector<std::string> global_strings;
  std::uint64_t string_count_terminus = 0;  // display texts per terminus
  std::uint64_t string_count_bus_stop = 0;  // display texts per bus stop
  std::vector<Terminus> termini;
  std::vector<BusStop> bus_stops;
  std::vector<InfoTrip> info_trips;
  std::vector<std::vector<std::string>> trip_stops;      // entry i: the stop names of info_trips[i]
  std::vector<std::vector<std::string>> info_bus_stops;  // three texts each

  // Reads and parses; the error names the path.
  static ruvo_cfg::Result<Hof> load(const std::filesystem::path& path);
  // Never fails: missing lines read as empty texts or 0, unknown lines are passed over.
  static Hof parse(const ruvo_cfg::CfgFile& file);

  // The first display name of the file ("" when it has none), null when it
  // cannot be read. Cached per path until the next announced content change,
  // whatever happens to the file meanwhile.
  static Name read_name(const std::filesystem::path& path);

  // Whether one of the information-system trips serves the line the text names.
  [[nodiscard]] bool has_line(std::string_view line) const;
};

// The number under which the information system carries an express (X) or
// night (N) line written as a letter and a number below 100: X5 -> 505,
// n12 -> 912; none for anything else.
std::optional<std::int32_t> encoded_hof_line(std::string_view text);

}  // namespace ruvo_vehicle::hof
