// The core's status record of the background work and its storage clean-up,
// as the command API hands them to the page.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api::background {

// Starts the storage clean-up on its own thread when it is due; returns at once.
void automatic_cleanup();

// The state of the background work the page shows.
ruvo_cfg::Result<nlohmann::json> poll();

// The storage status record.
Answer<nlohmann::json> storage_status();

// Cleans "local", "lan" or "both"; the error text is already translated.
Answer<nlohmann::json> storage_cleanup(std::string_view scope, bool clear);

}  // namespace ruvo_launcher_api::background
