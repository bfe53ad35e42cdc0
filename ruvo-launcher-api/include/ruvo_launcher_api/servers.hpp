// The multiplayer page's commands: getting the tunnel program ready for hosting.
#pragma once

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// Starts finding, or downloading and checking, the tunnel program on a thread
// of its own and answers null at once; the outcome goes to launcher.log
// ("tunnel: ..."). Fails only when the thread cannot be started.
Answer<nlohmann::json> prepare_tunnel();

// Waits until every thread started by `prepare_tunnel` has ended. Tests only.
void wait_tunnel_threads_for_tests();

}  // namespace ruvo_launcher_api
