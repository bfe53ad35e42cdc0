// The launcher's own version, fixed at build time.
#pragma once

#include <string_view>

namespace ruvo_launcher_lib {

inline constexpr std::string_view kLauncherVersion = "0.3.59";

}  // namespace ruvo_launcher_lib
