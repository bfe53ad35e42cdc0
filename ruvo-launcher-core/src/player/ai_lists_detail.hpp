// What the AI-lists editor's view and save share. Internal to the launcher core.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::ai_lists::editing {

// The date an operation works on: the trimmed text (1989-05-30 when blank)
// and its code YYYYMMDD.
struct Day {
  std::string text;
  std::int32_t code = 0;
};

// Fails with the translated "'{date}' is not a date (YYYY-MM-DD)".
ruvo_cfg::Result<Day> day_of(std::string_view date);

// Group and line names match when equal after trimming, ASCII case aside.
bool same_name(std::string_view a, std::string_view b);

}  // namespace ruvo_launcher_lib::ai_lists::editing
