// The folder browser of the page where no file dialog is at hand.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// {path, parent, dirs, files}: the subfolders of a folder, and its mod archives
// when asked. No path (or only white space): the phone's storage, else the
// home folder, else "/".
Answer<nlohmann::json> list_dir(const std::optional<std::string>& path, bool archives);

}  // namespace ruvo_launcher_api
