// The one-shot optimisation of the next drive, as four files in the data folder
// that the launcher shares with the engine: the launcher arms the request; the
// engine marks that it optimises, keeps the settings it found and leaves a result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::optimise {

inline constexpr std::string_view kArmedFile = "optimise-next-drive.json";
inline constexpr std::string_view kRunningFile = "optimise-running.json";
inline constexpr std::string_view kBackupFile = "settings-before-optimise.json";
inline constexpr std::string_view kResultFile = "optimise.json";

// Asks the next drive to optimise for `target` frames per second (0: automatic).
ruvo_cfg::Result<void> arm(std::uint32_t target);
std::optional<std::uint32_t> armed();
// Never fails; nothing armed is fine.
void disarm();
// The engine is optimising now.
bool running();

std::optional<nlohmann::json> backup();
std::optional<nlohmann::json> backup_in(const std::filesystem::path& folder);
std::optional<nlohmann::json> last_result();

// The file as JSON; none when it is missing, unreadable or malformed.
std::optional<nlohmann::json> read(const std::filesystem::path& folder, std::string_view file);

// {"armed": target or null, "backup": bool, "last": result or null}; never fails.
nlohmann::json status();

// Lays the backup over `settings`; false, with `settings` untouched, without one.
bool restore_into(nlohmann::json& settings);

// Puts back the settings from before the optimisation, then forgets it.
ruvo_cfg::Result<nlohmann::json> restore();

// Removes all four files, ignoring failures.
void forget();

}  // namespace ruvo_launcher_lib::optimise
