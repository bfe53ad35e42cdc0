// What the page asks for when it starts and while it runs: the start-up
// record, the state of the background work, the interface texts, and the few
// commands of the first-run page and the storage settings.
#pragma once

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/version.hpp"

namespace ruvo_launcher_api {

// The launcher's own version and the system it was built for.
inline constexpr std::string_view kVersion = ruvo_launcher_lib::kLauncherVersion;
inline constexpr std::string_view kPlatform = "linux";

// The start-up record. Never fails: every source has its fallback.
nlohmann::json bootstrap(Platform& host);

// The core's poll record, after starting the storage clean-up when it is due.
Answer<nlohmann::json> poll();

// {saved: false, chosen, missing} for a folder that is no original
// installation; otherwise the stored configuration and what it leads to.
Answer<nlohmann::json> config_save(std::string_view root, std::string_view game);

// The settings object of no file at all, without reading or writing one.
nlohmann::json settings_defaults();

namespace i18n {
// The interface-text table of a language code, built once per code for the
// life of the process and shared read-only.
std::shared_ptr<const ruvo_launcher_lib::LanguageTable> table(std::string_view code);
// Tests only: forget every built table.
void reset_for_tests();
}  // namespace i18n

}  // namespace ruvo_launcher_api
