// Work done by running the engine once in a special mode and waiting for it:
// content checks and support packages.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// Runs "kelvara --check PATHS --root FOLDER [--deep]" and answers its last JSON
// line with the texts for the player translated. `paths` holds one path per line.
Answer<nlohmann::json> content_check(std::string_view paths, bool deep);

// Has a support package written (by the host, else by the engine) and answers its path.
Answer<nlohmann::json> support_package(Platform& host);

}  // namespace ruvo_launcher_api
