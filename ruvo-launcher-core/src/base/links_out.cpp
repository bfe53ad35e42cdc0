/*
 * Checks a relative path one part at a time for symbolic links that leave the base folder, and
 * words the refusal for such a link.
 */
#include "base/links_out.hpp"

#include <sys/stat.h>

#include "base/path_text.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"

namespace ruvo_launcher_lib::detail {

namespace fs = std::filesystem;

std::optional<fs::path> link_leading_out(const fs::path& base, std::string_view rel) {
  std::error_code ec;
  const fs::path real_base = fs::canonical(base, ec);
  if (ec) return std::nullopt;  // nothing below a missing folder exists either
  // Grows from the base as given, not as resolved, so the returned link has the path the caller
  // knows.
  fs::path at = base;
  while (!rel.empty()) {
    const std::size_t slash = rel.find('/');
    const std::string_view part = rel.substr(0, slash);
    rel.remove_prefix(slash == std::string_view::npos ? rel.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    at /= std::string(part);
    struct stat st {};
    // lstat examines the link itself; stat would follow it and hide it from the test below.
    if (::lstat(at.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISLNK(st.st_mode)) continue;
    const fs::path real = fs::canonical(at, ec);
    // Comparing whole components matters: /d/content2 does not lie inside /d/content.
    if (ec || !starts_with_components(real, real_base)) return at;
  }
  return std::nullopt;
}

ruvo_cfg::Error link_out_error(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  return ruvo_cfg::Error(trf("{link} is a link to {target}, outside the content folder; nothing is changed through it",
                             {{"link", path_text(link)}, {"target", ec ? std::string("?") : path_text(target)}}));
}

}  // namespace ruvo_launcher_lib::detail
