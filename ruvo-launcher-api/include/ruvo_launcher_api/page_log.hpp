// The page's own lines in launcher.log: what it could not show and why, where
// the player only gets a sentence in the page's words.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// The longest text a page line keeps, in bytes.
inline constexpr std::size_t kPageLogMax = 2000;

// "page: " and the text as one line: control characters become blanks, and a
// longer text is cut at a character's start. Answers null.
Answer<nlohmann::json> page_log(std::string_view text);

// The line `page_log` writes, without the log's time.
std::string page_log_line(std::string_view text);

}  // namespace ruvo_launcher_api
