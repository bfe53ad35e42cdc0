// Which of a HOF's termini and information-system trips fit a timetable trip,
// given its line text, terminus name and stop names. Positions are indices
// into Hof::termini and Hof::info_trips (and Hof::trip_stops). Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_vehicle/hof.hpp"
#include "ruvo_vehicle/hof_words.hpp"

namespace ruvo_vehicle::hof {

// How well a terminus carries a wanted name, texts compared with runs of
// white space made one blank and in lower case: 3 the name, the alias or the
// first non-blank display text equal; 2 a later display text equal; 1 one
// text begins with the other followed by a blank; 0 nothing.
int terminus_match_score(const Terminus& terminus, std::string_view wanted);

// The termini named exactly so (the name trimmed), else those of the best
// score above 0; in order.
std::vector<std::size_t> termini_named(const Hof& hof, std::string_view name);

// The trips that serve the line towards one of the terminus codes, in order.
std::vector<std::size_t> routes_to(const Hof& hof, std::string_view line, std::span<const std::int32_t> codes);

// Whether a route stop, known by these identities, is the timetable stop.
bool same_stop(std::span<const StopIdentity> route_stop, const StopIdentity& stop);

// The route whose stops follow the timetable's best: first stop shared, then
// the longest common run of stops, then the closest count; the earlier on a
// tie, and the first when none shares a stop. None for no routes.
std::optional<std::size_t> pick_route(const Hof& hof, std::span<const std::size_t> routes,
                                      std::span<const std::string> stop_names);

struct TripTerminus {
  std::size_t terminus = 0;
  std::optional<std::size_t> route;  // none when no trip serves the line towards it
};

// The terminus and route of a timetable trip; none when no terminus carries the name.
std::optional<TripTerminus> trip_terminus(const Hof& hof, std::string_view line, std::string_view terminus_name,
                                          std::span<const std::string> stop_names);

}  // namespace ruvo_vehicle::hof
