// Launching a drive: the one operation that starts the engine for a duty.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/drives/duty.hpp"
#include "ruvo_launcher_lib/player/input_profiles.hpp"

namespace ruvo_launcher_lib {

// What a started drive answers; the JSON keys are the field names.
struct Launched {
  std::uint32_t pid = 0;
  std::string log;      // the slot's engine log
  std::string command;  // program and arguments, for display
  std::size_t others = 0;  // engines that were already running
};

nlohmann::ordered_json launched_json(const Launched& launched);

// Finds the engine program, builds the command line, switches the bus's
// controls profile and starts the engine as a recorded instance. The first
// failure ends it; nothing is started after it. Blocks until the engine has
// been started and recorded.
ruvo_cfg::Result<Launched> launch(const duty::Duty& duty,
                                  const input_profiles::ForBus& for_bus = input_profiles::for_bus);

}  // namespace ruvo_launcher_lib
