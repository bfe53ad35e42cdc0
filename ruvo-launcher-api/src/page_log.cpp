#include "ruvo_launcher_api/page_log.hpp"

#include "ruvo_launcher_lib/base/data_dir.hpp"

namespace ruvo_launcher_api {

std::string page_log_line(std::string_view text) {
  std::size_t keep = text.size();
  if (keep > kPageLogMax) {
    keep = kPageLogMax;
    // Never half a character: back up over continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string line = "page: ";
  for (const char c : text.substr(0, keep)) {
    const auto u = static_cast<unsigned char>(c);
    // One line per call, whatever the page sends: no line feed, no escape sequence.
    line.push_back(u < 0x20 || u == 0x7F ? ' ' : c);
  }
  return line;
}

Answer<nlohmann::json> page_log(std::string_view text) {
  ruvo_launcher_lib::log_line(page_log_line(text));
  return nlohmann::json(nullptr);
}

}  // namespace ruvo_launcher_api
