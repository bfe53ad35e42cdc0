// Temporal upscalers and frame generators that come as vendor libraries: the
// normal form of the two settings words that choose them, and what this machine
// can offer.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_cfg::upscaler_files {

// "native", "quality", "balanced", "performance" or "ultra_performance";
// anything else gives "quality".
std::string_view quality_word(std::string_view text);

// "off", "fsr3", "metalfx", "xess", "dlss2x", "dlss3x" or "dlss4x" ("dlss" is
// "dlss2x"); anything else gives "off".
std::string_view frame_generation_word(std::string_view text);

// The temporal upscalers offered for the engine in `engine_folder`, a subset of
// "dlss", "fsr3" and "xess". None of their libraries runs on this platform.
std::vector<std::string> available(const std::filesystem::path& engine_folder);

// The frame generators this machine offers: "metalfx" or nothing.
std::vector<std::string> frame_generation_choices();

}  // namespace ruvo_cfg::upscaler_files
