// MINIMAL STAND-IN for the launcher's own updates and side-by-side versions,
// until that subsystem replaces src/updates_seam.cpp with the real services
// under the same names. The stand-in never installs anything, so nothing is
// ever settled or reported as just updated, and every command says that
// updates are not part of this build.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api::updates {

Answer<nlohmann::json> check(std::optional<bool> again);
Answer<nlohmann::json> dismiss();
// Calls the host's `before_update` after its own checks, before installing.
Answer<nlohmann::json> install(Platform& host);
Answer<nlohmann::json> status();
// The version this start follows an update to (logged once), none otherwise.
std::optional<std::string> just_updated();

}  // namespace ruvo_launcher_api::updates

namespace ruvo_launcher_api::versions {

// Set once this process has swapped in another version of the launcher.
extern std::atomic<bool> SWAPPED;

Answer<nlohmann::json> install(std::string_view version);
Answer<nlohmann::json> list();
// Starts the chosen version, logs it, then calls the host's `quit`.
Answer<nlohmann::json> restart(Platform& host);
Answer<nlohmann::json> status();
// True while a version install started here is still at work.
bool installing();
// Settles a version choice an earlier run left; failures are ignored.
void settle();

}  // namespace ruvo_launcher_api::versions
