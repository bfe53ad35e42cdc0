// The engine's preview service as the window uses it. Stand-in until the
// preview service client is built: nothing to release or stop, and every
// request answers that the service is not there.
#pragma once

#include <chrono>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace kelvara_launcher_app::service {

void release();
void stop();
ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> request(const nlohmann::json& request,
                                                                     std::chrono::seconds limit);

}  // namespace kelvara_launcher_app::service
