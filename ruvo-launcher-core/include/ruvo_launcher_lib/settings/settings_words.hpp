// The word mappers of the settings: any spelling a setting's value may come in,
// from the file, the page or the game's options, to exactly one of the key's
// words. Every mapper is total; what it does not know gives the key's default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruvo_launcher_lib {

std::string_view graphics_mode(std::string_view value);    // vanilla, vanilla_plus, enhanced, enhanced_plus
std::string_view light_shadows(std::string_view value);    // off, street, all
std::string_view cloud_quality(std::string_view value);    // high, low
std::string_view rain_quality(std::string_view value);     // high, medium, low
std::string_view street_light(std::string_view value);     // auto, on, off
std::string_view units_setting(std::string_view value);    // metric, us, uk
std::string_view upscaler_word(std::string_view value);    // default, fsr1, dlss, fsr3, metalfx
std::string_view vehicle_smoke(std::string_view value);    // all, player, off
std::string_view mirror_quality(std::string_view value);   // standard, enhanced
std::string_view mirror_refresh(std::string_view value);   // full, off, eco, every
std::string_view perf_overlay_mode(std::string_view value);  // off, compact, detailed
std::string_view puddles(std::string_view value);          // high, low, off
std::string_view entry_doors_setting(std::optional<std::string_view> value);  // as_bus, first, first_two, last

// A window size as "{width}x{height}" (width 320..16384, height 240..16384), or "auto".
std::string resolution_text(std::string_view value);

}  // namespace ruvo_launcher_lib
