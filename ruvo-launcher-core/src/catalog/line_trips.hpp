// The trips of a tour as the line listing shows them. Trips by name, station
// links by (from, to) and bus stops by number are looked up through indexes
// built once per listing, each keeping the first match, so that a map of
// many trips and tours stays linear. Internal to the core.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ruvo_launcher_lib/catalog/catalog_records.hpp"
#include "ruvo_timetable/timetable.hpp"

namespace ruvo_launcher_lib::detail {

class TimetableIndex {
 public:
  explicit TimetableIndex(const ruvo_timetable::TimetableData& data);

  // The first trip that Trip::is_named finds for the text, or null.
  const ruvo_timetable::Trip* trip(std::string_view name) const;
  // The first link from `from` to `to` (direction counts), or null.
  const ruvo_timetable::StnLink* link(std::int64_t from, std::int64_t to) const;
  // The first bus stop of the number, or null.
  const ruvo_timetable::BusStopEntry* stop(std::int64_t number) const;

 private:
  struct PairHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& p) const noexcept;
  };
  std::unordered_map<std::string, const ruvo_timetable::Trip*> trips_;
  std::unordered_map<std::pair<std::int64_t, std::int64_t>, const ruvo_timetable::StnLink*, PairHash> links_;
  std::unordered_map<std::int64_t, const ruvo_timetable::BusStopEntry*> stops_;
};

// The trip as the tour entry drives it; `index` counts from 1 among the listed trips.
TripInfo trip_info(const TimetableIndex& index, const ruvo_timetable::Trip& trip,
                   const ruvo_timetable::TourTrip& entry, std::uint64_t position);

}  // namespace ruvo_launcher_lib::detail
