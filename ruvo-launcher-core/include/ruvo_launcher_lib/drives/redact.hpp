// Removal of personal names and paths from log text meant for public reports:
// the home folder, user names in paths, driver names, player names and chat.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo_launcher_lib::crash {

// `text` with the home folder (USERPROFILE, else HOME) turned into "~", user
// names in home paths into "<user>", driver file names into "<driver>", quoted
// player names into "<player>", and chat lines cut to their head.
std::string redact(std::string_view text);

// The same with the home folder given (none: no home-folder step).
std::string redact_with(std::string_view text, const std::optional<std::string>& home);

// Where a quoted name that begins at the start of `after_quote` ends, within
// its first line; none when no closing apostrophe can be found.
std::optional<std::size_t> quoted_name_end(std::string_view after_quote);

}  // namespace ruvo_launcher_lib::crash
