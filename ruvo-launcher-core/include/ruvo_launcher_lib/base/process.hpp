// Small process and clock facts that the installer's clean-up and the engine
// instances both rely on.
#pragma once

#include <cstdint>

namespace ruvo_launcher_lib::install {

// Whether a process with this id exists (kill(pid, 0) succeeds, or refuses
// with EPERM because it belongs to another user). Ids of 0 and below name
// process groups, not a process, and are never alive.
bool pid_alive(std::int32_t pid);

// Whole seconds since the Unix epoch; 0 when the clock lies before it.
std::uint64_t now_secs();

}  // namespace ruvo_launcher_lib::install
