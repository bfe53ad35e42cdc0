// The game's own lesson pages (Tutorials/menu_N_LLL.html in the game folder)
// as plain text for the tutorials page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo_launcher_lib {

struct Lesson {
  std::uint32_t number = 0;  // 1 to 4
  std::string title;
  std::string text;  // lines joined by line feeds
  friend bool operator==(const Lesson&, const Lesson&) = default;
};

// Lessons 1 to 4 in the content language, else English, else German; a lesson
// without a readable page is left out, and without a game folder there are none.
std::vector<Lesson> tutorials();

// The title and text of one page's bytes: markup removed, references decoded,
// white space collapsed.
std::pair<std::string, std::string> lesson_text(std::string_view page);

}  // namespace ruvo_launcher_lib
