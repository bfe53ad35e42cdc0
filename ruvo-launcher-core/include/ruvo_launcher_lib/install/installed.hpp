// What is installed, for the decisions of one pass: the content folder and
// the original installation. The one question asked of it is whether a bus
// folder is installed, and under which spelling.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo_launcher_lib::install {

struct Installed {
  std::filesystem::path content;
  std::optional<std::filesystem::path> root;  // none when the original installation is not known

  // The installed vehicle folder whose name equals `name` in any ASCII letter
  // case, spelled as its listing shows it; none when there is none. Looks in
  // the content folder's Vehicles, then in the Vehicles of each zip mounted
  // from the content folder's Archives (in mount order), then in the original
  // installation's, each listed through the layered file access; a folder
  // that cannot be listed holds nothing, and a file of that name is passed
  // over.
  [[nodiscard]] std::optional<std::string> vehicle(std::string_view name) const;
};

}  // namespace ruvo_launcher_lib::install
