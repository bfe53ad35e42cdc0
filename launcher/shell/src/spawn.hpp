// Programs the shell starts and does not wait for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ruvo_launcher_api/platform.hpp"

namespace kelvara_launcher_app::detail {

// Starts `argv[0]` (looked up through PATH when `search_path`) with the
// launcher's environment and standard streams, in `folder` when given. A
// thread of its own reaps it whenever it ends. The error is the system's text.
ruvo_launcher_api::Answer<void> spawn_unwaited(const std::vector<std::string>& argv, bool search_path,
                                               const std::optional<std::filesystem::path>& folder);

}  // namespace kelvara_launcher_app::detail
