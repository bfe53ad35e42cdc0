// The launcher's own updates as the page asks about them: the update commands
// drive one process-wide updater, and the side-by-side versions install any
// listed release with an updater of their own. The desktop shell asks
// `versions::installing` before it lets the window close.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"
#include "ruvo_platform/updater.hpp"

namespace ruvo_launcher_api::updates {

// Each answers the update status record.
Answer<nlohmann::json> check(std::optional<bool> again);
Answer<nlohmann::json> dismiss();
// Refuses while a drive runs ("refused": "game"); otherwise calls the host's
// `before_update`, then installs what is offered.
Answer<nlohmann::json> install(Platform& host);
Answer<nlohmann::json> status();
nlohmann::json release_json(const ruvo_platform::updater::Release& release);
// The version this start follows an update to (logged once), none otherwise.
std::optional<std::string> just_updated();
// The update commands' install is at a point where the window must not close:
// Installing, less than 600 s since it became so, measured at `now`.
bool installing_at(std::chrono::steady_clock::time_point now);

// Forgets the process-wide updater, so that a test starts from "idle".
void reset_for_tests();

}  // namespace ruvo_launcher_api::updates

namespace ruvo_launcher_api::versions {

// Set once this process has swapped in another version of the launcher.
extern std::atomic<bool> SWAPPED;

Answer<nlohmann::json> install(std::string_view version);
Answer<nlohmann::json> list();
// Starts the chosen version, logs it, then calls the host's `quit`.
Answer<nlohmann::json> restart(Platform& host);
Answer<nlohmann::json> status();
// True while either kind of update is installing (the window must not close then).
bool installing();
// Settles a version choice an earlier run left; failures are ignored.
void settle();

std::filesystem::path chosen_file();
struct Chosen {
  std::string version;
  bool checks = true;  // automatic update checks were on before the choice
};
std::optional<Chosen> chosen();

// Tests move the clock that `installing` measures against, and start afresh.
void set_clock_for_tests(std::function<std::chrono::steady_clock::time_point()> now);
void reset_for_tests();

}  // namespace ruvo_launcher_api::versions
