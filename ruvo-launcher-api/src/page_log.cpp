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
  line.reserve(line.size() + keep);
  // One line per call, whatever the page sends: no line feed, no escape
  // sequence, no C1 control (U+0080..U+009F, C2 80..C2 9F in UTF-8).
  for (std::size_t i = 0; i < keep; ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u == 0xC2 && i + 1 < keep && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      line.push_back(' ');
      ++i;
      continue;
    }
    line.push_back(u < 0x20 || u == 0x7F ? ' ' : static_cast<char>(u));
  }
  return line;
}

Answer<nlohmann::json> page_log(std::string_view text) {
  ruvo_launcher_lib::log_line(page_log_line(text));
  return nlohmann::json(nullptr);
}

}  // namespace ruvo_launcher_api
