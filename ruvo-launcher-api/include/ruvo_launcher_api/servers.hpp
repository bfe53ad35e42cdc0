// The multiplayer page's commands: what a typed join target means, and getting
// the tunnel program ready for hosting.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// The core's join check of the text, unchanged: {"local", "ok", "text"}. A
// text that is no join target answers ok false with the reason; never an error.
Answer<nlohmann::json> check_join(std::string_view text);

// Starts finding, or downloading and checking, the tunnel program on a thread
// of its own and answers null at once; the outcome goes to launcher.log
// ("tunnel: ..."). Fails only when the thread cannot be started.
Answer<nlohmann::json> prepare_tunnel();

// Waits until every thread started by `prepare_tunnel` has ended. Tests only.
void wait_tunnel_threads_for_tests();

}  // namespace ruvo_launcher_api
