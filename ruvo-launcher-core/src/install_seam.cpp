// MINIMAL STAND-IN: see seams/install.hpp. Removing nothing is the one safe
// answer until the installer, which knows its own leftovers, takes over.
#include "ruvo_launcher_lib/seams/install.hpp"

namespace ruvo_launcher_lib::install {

std::vector<std::string> cleanup_stale(const std::filesystem::path&, const std::optional<std::filesystem::path>&) {
  return {};
}

}  // namespace ruvo_launcher_lib::install
