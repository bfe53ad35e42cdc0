// MINIMAL STAND-IN: see seams/input_profiles.hpp. Switching nothing leaves the
// player's active controls as they are, which is what a bus without a profile
// of its own gets anyway.
#include "ruvo_launcher_lib/seams/input_profiles.hpp"

namespace ruvo_launcher_lib::input_profiles {

ruvo_cfg::Result<std::optional<std::string>> for_bus(std::string_view) { return std::nullopt; }

}  // namespace ruvo_launcher_lib::input_profiles
