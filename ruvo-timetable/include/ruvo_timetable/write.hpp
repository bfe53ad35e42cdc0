// Writing timetable text files back in the code page the map's timetable is
// already written in, so that the game and other tools read them as before.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_timetable {

// The code page of the first line, trip or cfg file beside `path` (the file at
// `path` included, in path order) that holds a byte of 0x80 or above; none when
// every such file is plain ASCII or the folder cannot be listed. Track files
// never count.
std::optional<ruvo_cfg::CodePage> timetable_code_page(const std::filesystem::path& path);

// Writes the text at `path` in the first code page that holds every character
// and reads back as the same text: the target's own, its siblings', then
// windows-1252, windows-1250, windows-1251. The bytes go to a temporary file in
// the same folder that is renamed over the target, so a failed save leaves the
// old file as it was and a link at `path` is replaced, never written through.
// A text that fits no candidate writes nothing and is an InvalidData error.
ruvo_cfg::Result<void> write_text(const std::filesystem::path& path, std::string_view text);

}  // namespace ruvo_timetable
