// Which names from a mod may be written at all. Every name that reaches the
// content folder from outside passes `safe_rel` (or one of the two checks)
// before anything is written, so no name can climb out, be absolute, name a
// device or carry a drive letter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::install {

// The name as a clean relative path ("/" between parts), or none when it must
// not be installed: backslashes read as "/"; refused when it begins with "/",
// holds a control character (NUL to U+001F, U+007F), is longer than 1024 bytes, or has a part that is "..", holds
// ":", ends with "." or a blank, or names a device; empty and "." parts are
// dropped; refused when no part or more than 64 parts are left.
std::optional<std::string> safe_rel(std::string_view name);

// Succeeds only when `safe_rel` gives the path back unchanged.
ruvo_cfg::Result<void> check_rel(std::string_view rel);

// A path of a record or the registry, relative to the content folder: refused
// when empty, absolute, holding a control character, or with a part (split at "/" and "\")
// that is empty, ".", ".." or holds ":". Nothing is cleaned.
ruvo_cfg::Result<void> check_installed_rel(std::string_view rel);

// Whether the path is clutter of an archiver or a file manager: a part that is
// "__MACOSX" or ".DS_Store", "thumbs.db" or "desktop.ini" in any ASCII case, or
// begins with "._" (parts shorter than two characters never are).
bool is_junk(std::string_view rel);

// The text in double quotes, quotes, backslashes and control characters
// escaped as in a string literal.
std::string quoted(std::string_view text);

}  // namespace ruvo_launcher_lib::install
