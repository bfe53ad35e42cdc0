/*
 * Takes one snapshot of the content settings and answers from it whether a path lies in the
 * content folder or under a content root.
 */
#include "catalog/listing.hpp"

#include <algorithm>

#include "base/path_text.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"

namespace ruvo_launcher_lib::detail {

Listing Listing::now() {
  Listing l;
  l.content = content_dir();
  l.roots = bases();
  l.language = content_language();
  return l;
}

bool Listing::installed(const std::filesystem::path& path) const {
  return content && starts_with_components(path, *content);
}

bool Listing::inside_roots(const std::filesystem::path& path) const {
  // Lexically, so that "root/../elsewhere" is not taken for a place in root.
  const std::filesystem::path normal = path.lexically_normal();
  for (const auto& part : normal) {
    // A ".." that survives normalising leads out of the starting folder, as "a/../../b" becomes
    // "../b", so the path is refused before the roots are compared.
    if (part == "..") return false;
  }
  return std::any_of(roots.begin(), roots.end(), [&](const std::filesystem::path& root) {
    return starts_with_components(normal, root.lexically_normal());
  });
}

}  // namespace ruvo_launcher_lib::detail
