// A file put in place only when nothing stands at its name yet, for files that
// another program may create at the same time (the engine writes driver files
// too): what appeared meanwhile is never replaced.
#pragma once

#include <filesystem>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

// Writes `bytes` to an exclusive temporary file beside `target` (never through
// a link), flushes it and moves it to `target` unless something is there by
// then. True when the new file was placed, false when an entry at `target` was
// left as it was. The temporary file never stays behind.
ruvo_cfg::Result<bool> place_new_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace ruvo_launcher_lib
