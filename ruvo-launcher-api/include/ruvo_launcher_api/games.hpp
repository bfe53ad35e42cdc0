// Drives: starting the engine for a duty, stopping and tailing running games,
// and what an ended game reports (a crash or a disconnection).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"

namespace ruvo_launcher_api {

// Starts the engine for the duty, logs "game {pid}: {command}", then tells the
// host; a failure leaves no trace.
Answer<nlohmann::json> launch(const nlohmann::json& duty, Platform& host);
// The engine's arguments for the duty; starts nothing.
Answer<nlohmann::json> duty_args(const nlohmann::json& duty);
// {ended_by_itself}
Answer<nlohmann::json> stop_game(std::uint32_t pid);
// The last lines of a listed game's log, oldest first (80 when not given).
Answer<nlohmann::json> game_log(std::uint32_t pid, std::optional<std::uint64_t> lines);

// The crash record the page shows: what, tail, gap, lost, silent, vulkan, version, os.
nlohmann::json crash_json(std::string_view what, std::string_view tail);

// The event an ended game calls for: ("game-disconnected", {why}) or
// ("game-crashed", crash record); none for a game that ended normally or was
// stopped. Writes and emits nothing itself.
std::optional<std::pair<std::string, nlohmann::json>> game_ended(const ruvo_launcher_lib::instances::Instance& game);

}  // namespace ruvo_launcher_api
