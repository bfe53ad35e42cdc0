// What the HOF scan and the copies share inside the core.
#pragma once

namespace ruvo_launcher_lib::hof_sync::cache {

// Empties the cached scan, so that the next `offers` scans again.
void forget_scan();

}  // namespace ruvo_launcher_lib::hof_sync::cache
