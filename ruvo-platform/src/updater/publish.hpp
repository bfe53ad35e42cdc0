// Inside the install task: every change of the shared status also goes to the
// caller's observer, when there is one.
#pragma once

#include "ruvo_platform/updater/install.hpp"

namespace ruvo_platform::updater::install_detail {

inline void publish(SharedStatus& shared, const Hooks& hooks, const Status& status) {
  shared.set(status);
  if (hooks.reported) hooks.reported(status);
}

}  // namespace ruvo_platform::updater::install_detail
