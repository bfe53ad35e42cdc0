// The controls-profile switch before a drive, as the launch reaches it; the
// switch itself lives with the controls profiles (player/input_profiles.hpp,
// src/player/input_switch.cpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::input_profiles {

// Makes the controls profile that belongs to the bus file `bus` the active
// one: the name of the profile switched to, none when nothing was switched
// (also while another game runs), or an error when the switch failed.
ruvo_cfg::Result<std::optional<std::string>> for_bus(std::string_view bus);

// How the drive launch reaches the switch, so that tests can put their own in.
using ForBus = std::function<ruvo_cfg::Result<std::optional<std::string>>(std::string_view)>;

}  // namespace ruvo_launcher_lib::input_profiles
