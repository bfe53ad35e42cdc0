// Issues as short texts, so a test compares a whole list at once.
#pragma once

#include <string>
#include <vector>

#include "ruvo_transit/doc.hpp"

namespace transit_test {

// "E3 message" for an error, "W3 message" for a warning, at line 3.
inline std::vector<std::string> issue_texts(const std::vector<ruvo_transit::Issue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back((i.error ? "E" : "W") + std::to_string(i.line) + " " + i.message);
  return out;
}

using Texts = std::vector<std::string>;

}  // namespace transit_test
