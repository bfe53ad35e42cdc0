// The core's strict JSON reading (public in "ruvo_launcher_lib/base/strict_json.hpp"),
// under the names the core's own readers use. Internal to the launcher core.
#pragma once

#include "ruvo_launcher_lib/base/strict_json.hpp"

namespace ruvo_launcher_lib::detail {

using strict_json::JsonNode;
using strict_json::parse_keeping_members;

}  // namespace ruvo_launcher_lib::detail
