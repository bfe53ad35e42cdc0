// Interface texts of the installer with positional "{}" holes: translated
// whole, then filled in order (a value is never read as a hole itself).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "ruvo_launcher_lib/base/i18n.hpp"

namespace ruvo_launcher_lib::install {

inline std::string tr_holes(std::string_view english, std::initializer_list<std::string> values) {
  const std::string text = tr(english);
  std::string out;
  out.reserve(text.size());
  auto next = values.begin();
  std::size_t at = 0;
  while (true) {
    const std::size_t hole = text.find("{}", at);
    if (hole == std::string::npos || next == values.end()) break;
    out.append(text, at, hole - at);
    out += *next++;
    at = hole + 2;
  }
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace ruvo_launcher_lib::install
