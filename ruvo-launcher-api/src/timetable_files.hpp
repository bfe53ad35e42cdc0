// What the timetable editor's modules share inside the component: whole files
// written plainly into folders the editor owns, the chosen timetable folders,
// and messages looked up before their holes are filled.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ruvo_launcher_api/platform.hpp"
#include "ruvo_launcher_api/timetable.hpp"

namespace ruvo_launcher_api::timetable::detail {

// Creates or truncates the file (never through a link at it) and writes the bytes.
Answer<void> put_file(const fs::path& path, std::string_view bytes);

// Byte for byte, then component by component.
bool same_folder(const fs::path& a, const fs::path& b);

// The folder a writer was given made writable, and created when it is the
// content folder's own and not there yet.
Answer<Writable> writable_folder(const Place& place, const fs::path& folder);

// "{map} is not a map file", looked up and filled.
std::string not_a_map_file(std::string_view map);

// The last name of the map's folder as text; empty without one.
std::string folder_name(const fs::path& map_dir);

}  // namespace ruvo_launcher_api::timetable::detail
