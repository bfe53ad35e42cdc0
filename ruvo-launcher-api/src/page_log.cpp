#include "ruvo_launcher_api/page_log.hpp"

#include <fmt/format.h>

#include "ruvo_launcher_lib/base/data_dir.hpp"

namespace ruvo_launcher_api {

std::string page_log_text(std::string_view text) {
  std::size_t end = text.size();
  if (end > kPageErrorMax) {
    end = kPageErrorMax;
    // Back to the start of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  std::string out;
  out.reserve(end);
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // C1 controls (U+0080..U+009F) are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < end && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      out.push_back(' ');
      ++i;
      continue;
    }
    out.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
  }
  return out;
}

Answer<nlohmann::json> page_error(const std::string& page, const std::string& message) {
  ruvo_launcher_lib::log_line(fmt::format("page: {} could not be drawn: {}", page_log_text(page), page_log_text(message)));
  return nlohmann::json(nullptr);
}

}  // namespace ruvo_launcher_api
