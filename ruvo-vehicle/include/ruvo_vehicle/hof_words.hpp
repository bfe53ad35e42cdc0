// Names taken apart into words, for comparing place names and bus stops that
// different files spell differently. A word is a run of Unicode letters and
// numbers; everything else (blanks, punctuation) separates words.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ruvo_vehicle/hof.hpp"

namespace ruvo_vehicle::hof {

// The words of more than one character, lower-cased, sorted by their bytes;
// duplicates stay. "U-Bhf. Zoo / Hardenbergplatz" -> bhf, hardenbergplatz, zoo.
std::vector<std::string> stop_words(std::string_view text);

// The lower-cased words of at least 4 characters that are neither all digits
// nor a word every map name carries ("linie", "depot", "version", ...), in
// text order; duplicates stay.
std::vector<std::string> place_words(std::string_view text);

// The candidate sharing the most with the wanted texts, measured as the
// characters of its place words found among theirs (a word repeated right
// after itself counts once); the first of equal ones; none when nothing is shared.
std::optional<std::size_t> closest_name(std::span<const std::string> candidates, std::span<const std::string> wanted);

// One name under which a bus stop is known: lower-cased, with its stop_words.
struct StopIdentity {
  std::string name;
  std::vector<std::string> words;

  friend bool operator==(const StopIdentity&, const StopIdentity&) = default;
};

// The bus stops of one Hof by their trimmed, ASCII-lower-cased names, so that
// looking up a stop does not walk them all. Holds positions into that Hof's
// bus_stops: use it only with the Hof it was built from, unchanged.
class BusStopIndex {
 public:
  explicit BusStopIndex(const Hof& hof);

  // The positions of the bus stops whose trimmed name equals the text with
  // ASCII letters compared without regard to case, in file order.
  [[nodiscard]] std::span<const std::size_t> named(std::string_view name) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<std::size_t>, Hash, std::equal_to<>> by_name_;
};

// The names the HOF knows a stop by: the stop name up to its first "#", then
// the display texts of the bus stops of that name; empty ones dropped,
// duplicates kept. "Zoo #2" with a bus stop zoo showing "Zoologischer Garten"
// -> (zoo, [zoo]), (zoologischer garten, [garten, zoologischer]).
std::vector<StopIdentity> ident_names(const Hof& hof, std::string_view stop_name);
// The same through an index of that Hof, for callers that ask for many stops.
std::vector<StopIdentity> ident_names(const Hof& hof, const BusStopIndex& index, std::string_view stop_name);

}  // namespace ruvo_vehicle::hof
