#include "ruvo_launcher_lib/install/installed.hpp"

#include <vector>

#include "base/path_text.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/zip.hpp"

namespace ruvo_launcher_lib::install {

namespace fs = std::filesystem;

std::optional<std::string> Installed::vehicle(std::string_view name) const {
  // "Vehicles" in whatever case each place spells it.
  std::vector<fs::path> places = ruvo_cfg::walk::spellings(content, "Vehicles");
  const auto add = [&places](const fs::path& base) {
    for (fs::path& p : ruvo_cfg::walk::spellings(base, "Vehicles")) places.push_back(std::move(p));
  };
  // Only the launcher's own archives count: a zip mounted from anywhere else
  // is not installed content.
  const fs::path archives = content / "Archives";
  for (const auto& archive : ruvo_cfg::vfs::mounts()) {
    if (detail::starts_with_components(archive->path(), archives)) add(archive->path());
  }
  if (root) add(*root);
  for (const fs::path& place : places) {
    const auto listing = ruvo_cfg::vfs::list_dir(place);
    if (!listing) continue;
    for (const auto& entry : *listing) {
      if (!entry.is_dir) continue;
      std::string spelled = detail::lossy_utf8(entry.name);
      if (ruvo_cfg::equals_ascii_nocase(spelled, name)) return spelled;
    }
  }
  return std::nullopt;
}

}  // namespace ruvo_launcher_lib::install
