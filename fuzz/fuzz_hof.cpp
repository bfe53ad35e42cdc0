// Any bytes parse as a HOF; the line test and the terminus and route matching
// then run with texts taken from the input's own lines, and every position
// they answer lies inside the record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/text.hpp"
#include "ruvo_vehicle/hof.hpp"
#include "ruvo_vehicle/hof_match.hpp"

namespace {

using namespace ruvo_vehicle::hof;

// Aborting, unlike assert, still stops the fuzzer when NDEBUG is defined.
void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = ruvo_cfg::CfgFile::from_bytes("fuzz.hof", std::string_view(reinterpret_cast<const char*>(data), size));
  const Hof hof = Hof::parse(file);
  // Both lists must have equal length, so that a trip's index is also valid for its stops.
  check(hof.trip_stops.size() == hof.info_trips.size());
  for (const auto& entry : hof.info_bus_stops) check(entry.size() == 3);
  // On two bools, != is an exclusive or: a terminus is either all-exit or has an alias, never both
  // or neither.
  for (const Terminus& t : hof.termini) check(t.all_exit != t.alias.has_value());

  // A line the input does not have reads as an empty text, so short inputs still reach every call
  // below.
  const auto text = [&](std::size_t i) { return i < file.lines.size() ? std::string(file.lines[i]) : std::string(); };
  const std::string line = text(0);
  const std::string terminus = text(1);
  std::vector<std::string> stops;
  for (std::size_t i = 2; i < 8 && i < file.lines.size(); ++i) stops.push_back(text(i));

  (void)hof.has_line(line);
  for (std::size_t i = 0; i < hof.info_trips.size() && i < 8; ++i) {
    (void)hof.has_line(hof.info_trips[i].line);
    (void)hof.has_line(hof.info_trips[i].route);
  }
  if (const auto e = encoded_hof_line(line)) check((*e >= 500 && *e < 600) || (*e >= 900 && *e < 1000));

  std::vector<std::int32_t> codes;
  // Codes come from the parsed record itself, so they name termini it really has.
  for (std::size_t i = 0; i < hof.termini.size() && i < 8; ++i) codes.push_back(hof.termini[i].code);
  const std::vector<std::size_t> routes = routes_to(hof, line, codes);
  for (const std::size_t k : routes) check(k < hof.info_trips.size());
  const auto picked = pick_route(hof, routes, stops);
  // An answer is due exactly when there are candidates, even if no stop matches.
  check(picked.has_value() == !routes.empty());
  if (picked) check(std::find(routes.begin(), routes.end(), *picked) != routes.end());
  // Positions the HOF does not have are routes without stops.
  const std::vector<std::size_t> beyond = {hof.info_trips.size(), hof.info_trips.size() + 7};
  // With 3 trips these are positions 3 and 10: one must still be picked, without reading past the
  // end.
  check(pick_route(hof, beyond, stops).has_value());

  for (const std::size_t i : termini_named(hof, terminus)) check(i < hof.termini.size());
  if (const auto found = trip_terminus(hof, line, terminus, stops)) {
    check(found->terminus < hof.termini.size());
    if (found->route) check(*found->route < hof.info_trips.size());
  }
  return 0;
}
