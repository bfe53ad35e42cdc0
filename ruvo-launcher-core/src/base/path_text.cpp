/*
 * Turns path bytes into valid UTF-8 text and compares paths by components. The comparison works on
 * the text alone: it follows no links and does not resolve "..".
 */
#include "base/path_text.hpp"

#include <unicode/utf8.h>

#include <vector>

namespace ruvo_launcher_lib::detail {

namespace {

std::vector<std::string_view> components(const std::filesystem::path& p) {
  std::vector<std::string_view> out;
  std::string_view s = p.native();
  // The root counts as a component, so "/a" and "a" differ; "/a//./b/" gives "/", "a" and "b". The
  // views point into `p`, which must outlive them.
  if (s.starts_with('/')) out.emplace_back("/");
  while (!s.empty()) {
    const std::size_t slash = s.find('/');
    std::string_view part = s.substr(0, slash);
    if (!part.empty() && part != ".") out.push_back(part);
    if (slash == std::string_view::npos) break;
    s.remove_prefix(slash + 1);
  }
  return out;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // Advances i past one character or one ill-formed sequence, and makes c negative for the
    // latter.
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

bool starts_with_components(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  const auto a = components(path);
  const auto b = components(prefix);
  if (b.size() > a.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}


}  // namespace ruvo_launcher_lib::detail
