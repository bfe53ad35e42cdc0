// The content the AI-lists editor's page tests play on: a map whose lists
// hold plain groups (one of them made only of rail vehicles), a depot group
// with two bus types and two lines served by it, and installed buses (one with
// repaints), cars and an aircraft.
#pragma once

#include <filesystem>

namespace ruvo_testing::content {

// Writes into `game` (an installation made beforehand) the map "maps/Lindenau"
// and the vehicle folders "Buses", "Cars" and "Planes".
void write_ai_lists_fixture(const std::filesystem::path& game);

}  // namespace ruvo_testing::content
