// The commands of the player's drivers and saved situations: the dispatcher
// reads the arguments and these hand them to the core's services unchanged
// (`saved_situations` is answered in the dispatcher itself).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// The driver's profile.
Answer<nlohmann::json> profile(const std::string& name);
// The driver names.
Answer<nlohmann::json> profiles();
// The new (or existing) driver's profile, now selected.
Answer<nlohmann::json> profile_create(const std::string& name, const std::string& sex);
// true once the driver and their drive history are gone.
Answer<nlohmann::json> profile_delete(const std::string& name);
// Selects the driver as given (neither trimmed nor checked); the configuration as saved.
Answer<nlohmann::json> profile_select(const std::string& name);

// Whether the file was one of the map's situations and is gone.
Answer<nlohmann::json> delete_situation(const std::string& map, const std::string& file);
// Whether the slot was renamed.
Answer<nlohmann::json> rename_situation(const std::string& map, const std::string& file, const std::string& name);

}  // namespace ruvo_launcher_api
