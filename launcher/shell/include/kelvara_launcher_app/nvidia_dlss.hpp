// The NVIDIA DLSS runtime, which this Linux build neither has nor installs.
#pragma once

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace kelvara_launcher_app::nvidia_dlss {

// {installed, missing, rtx, supported}: nothing installed, nothing supported.
nlohmann::json status();

// Always refuses: the licence first, then the platform.
ruvo_launcher_api::Answer<nlohmann::json> install(bool accepted_terms);

}  // namespace kelvara_launcher_app::nvidia_dlss
