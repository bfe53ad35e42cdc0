// The answer of a stand-in whose real service belongs to a subsystem that is
// not part of this build yet. Internal to the launcher core.
#pragma once

#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::detail {

inline ruvo_cfg::Error unavailable(std::string_view what) {
  return ruvo_cfg::Error("not available in this build: " + std::string(what), ruvo_cfg::ErrorKind::Unsupported);
}

}  // namespace ruvo_launcher_lib::detail
