// The settings pages' commands: the settings object, presets, graphics
// profiles and the one-shot optimisation.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// Keeps the writers of settings.cfg apart for a whole read-change-write. It is
// the settings store's own lock, so the command-line mode and the core's
// writers are kept apart from the commands too. Not recursive.
extern std::mutex& SETTINGS_WRITE;

Answer<nlohmann::json> settings_get();
Answer<nlohmann::json> settings_save(const nlohmann::json& settings);
// The patch's members laid over the settings (shallow; null is stored as null).
Answer<nlohmann::json> settings_patch(const nlohmann::json& patch);
nlohmann::json graphics_presets();
nlohmann::json option_presets();
Answer<nlohmann::json> graphics_profiles();
Answer<nlohmann::json> graphics_profile_save(std::string_view name, const nlohmann::json& settings);
Answer<nlohmann::json> graphics_profile_delete(std::string_view name);
Answer<nlohmann::json> optimise_arm(std::uint32_t target);
Answer<nlohmann::json> optimise_restore();

}  // namespace ruvo_launcher_api
