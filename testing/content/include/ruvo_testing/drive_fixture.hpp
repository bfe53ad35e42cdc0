// The content the Drive page's tests play on: three maps (Haselmark for buses,
// a tram-only map, a player-added map named with an en dash), twelve buses of
// four makers in families with paints, fleet numbers, depot files,
// onboard-computer settings and a missing pack, and a weather file for each
// season with the airport list. Small and generated, so that every page test
// that needs a real catalog lists it in a moment.
#pragma once

#include <filesystem>

namespace ruvo_testing::content {

// Writes into `game` (an installation made beforehand; its Haselmark,
// Kossfeld-Nord and Brakel folders are filled) and into the launcher's
// content folder `added` (what the player installed).
void write_drive_fixture(const std::filesystem::path& game, const std::filesystem::path& added);

// Haselmark's timetable for the timetable editor's tests: 40 stops (ids 1 to
// 40, laid out as the fake engine's city places its stops: seven to a column,
// id = 7 * column + row + 1) linked both ways to their neighbours in the
// column and the next column, except that stop 40 ("Haselmark Depot") has no
// link onward; eight lines (tours on "1", "2" and "10"), their trips along
// the columns and across them, and two depot runs between stops 38 and 40.
void write_timetable_fixture(const std::filesystem::path& game);

}  // namespace ruvo_testing::content
