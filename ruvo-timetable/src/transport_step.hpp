// The last step of the date load: the map's transport routes read and merged
// into its timetable, with the report in the log.
#pragma once

#include <filesystem>

#include "ruvo_timetable/timetable.hpp"

namespace ruvo_timetable::detail {

// Reads the map folder's transport documents; when they hold a route, merges
// them and logs under "ruvo_timetable" the counts and one warning per message.
void add_transport_routes(TimetableData& data, const std::filesystem::path& map_folder);

}  // namespace ruvo_timetable::detail
