// The launcher's own version, fixed at build time (the build's KELVARA_VERSION).
// What runs compares with releases through ruvo_platform::services::version(),
// which the core installs from this and tests may replace.
#pragma once

#include <string_view>

#include "kelvara_version.hpp"

namespace ruvo_launcher_lib {

inline constexpr std::string_view kLauncherVersion = KELVARA_VERSION;

}  // namespace ruvo_launcher_lib
