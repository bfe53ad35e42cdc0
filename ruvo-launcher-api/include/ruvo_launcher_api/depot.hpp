// The depot page's commands: the depot view, a proposed plate, and the changes
// of buses and named depots, each one read-change-write of depot.json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// The seed of a new number plate: the system clock in nanoseconds since the
// Unix epoch (wrapping), 0 before it. Read afresh for every plate.
std::uint64_t plate_seed();

// {buses, groups}: every bus without its wear, with odometer, fuel, dirt and faults.
Answer<nlohmann::json> depot_get();
// A plate no bus carries, not reserved.
Answer<nlohmann::json> depot_plate();
// Adds a bus with a new plate; answers its id.
Answer<nlohmann::json> depot_add(const std::string& bus, const std::optional<std::string>& paint,
                                 const std::optional<std::string>& number, const std::string& name,
                                 const std::optional<std::string>& group);
// Removes every bus with the id (an unknown id is no error); true.
Answer<nlohmann::json> depot_remove(const std::string& id);
// Takes the patch's texts into the bus; true. "No depot bus {id}" for an unknown id.
Answer<nlohmann::json> depot_update(const std::string& id, const nlohmann::json& patch);
// Washes, refuels or repairs the bus; true. "No depot bus {id}", "No depot service {kind}".
Answer<nlohmann::json> depot_service(const std::string& id, const std::string& kind);
// The group commands: "add", "rename" (to `to`) or, for any other word,
// "remove"; answers the group names after the change. A refused name fails
// with "There is already a depot called {name}".
Answer<nlohmann::json> depot_group(std::string_view operation, const std::string& name,
                                   const std::optional<std::string>& to);

}  // namespace ruvo_launcher_api
