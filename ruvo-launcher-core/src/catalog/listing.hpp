// What one listing looks at once: the content folder, the content roots and
// the content language. Asking for each again per file would read
// launcher.json and settings.cfg thousands of times. Internal to the core.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ruvo_launcher_lib::detail {

struct Listing {
  std::optional<std::filesystem::path> content;
  std::vector<std::filesystem::path> roots;
  std::string language;

  // content_dir(), bases() and content_language(), each asked once.
  static Listing now();

  // Whether the path lies in the launcher's content folder (a mod).
  bool installed(const std::filesystem::path& path) const;
  // Whether the path lies in one of the content roots: game paths from outside
  // (a map or weather choice) are read only there.
  bool inside_roots(const std::filesystem::path& path) const;
};

}  // namespace ruvo_launcher_lib::detail
