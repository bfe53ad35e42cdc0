// MINIMAL STAND-IN for the core's status record of the background work and
// its storage clean-up, until the core provides them (the bodies in
// src/background_seam.cpp then call `ruvo_launcher_lib::poll` and
// `ruvo_launcher_lib::storage::*`; no caller changes).
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api::background {

// Starts the storage clean-up on its own thread when it is due; returns at once.
// The stand-in does nothing.
void automatic_cleanup();

// The state of the background work the page shows. The stand-in fails.
ruvo_cfg::Result<nlohmann::json> poll();

// The storage status record. The stand-in fails.
Answer<nlohmann::json> storage_status();

// Cleans "local", "lan" or "both"; the error text is already translated.
// The stand-in fails.
Answer<nlohmann::json> storage_cleanup(std::string_view scope, bool clear);

}  // namespace ruvo_launcher_api::background
