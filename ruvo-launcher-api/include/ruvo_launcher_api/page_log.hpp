// What the page tells launcher.log about itself: a page that failed to draw.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// The longest text of one kind that goes into the log line.
inline constexpr std::size_t kPageErrorMax = 2000;

// The log's form of a text from the page: control characters (line breaks
// included) become blanks, so that one report is one line and cannot forge
// others; cut to `kPageErrorMax` bytes at a character's start.
std::string page_log_text(std::string_view text);

// Writes "page: <page> could not be drawn: <message>" to launcher.log; null.
Answer<nlohmann::json> page_error(const std::string& page, const std::string& message);

}  // namespace ruvo_launcher_api
