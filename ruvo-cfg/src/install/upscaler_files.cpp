/*
 * Maps free-form setting text to fixed words for upscaling quality and frame generation through
 * one shared table lookup, and reports the choices on offer, which are none here.
 */
#include "ruvo_cfg/upscaler_files.hpp"

#include <algorithm>

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_cfg::upscaler_files {

namespace {

// The word of `words` the trimmed text names in any ASCII letter case, else `fallback`.
template <std::size_t N>
std::string_view normal_word(std::string_view text, const std::string_view (&words)[N][2], std::string_view fallback) {
  const std::string_view t = trim(text);
  for (const auto& [spelling, word] : words) {
    // The result is the table's word, not the caller's text, so it does not depend on how long
    // that text lives.
    if (equals_ascii_nocase(t, spelling)) return word;
  }
  return fallback;
}

// MetalFX exists only on Apple's systems.
bool metalfx_frame_generation_present() { return false; }

}  // namespace

std::string_view quality_word(std::string_view text) {
  static constexpr std::string_view kWords[][2] = {
      {"native", "native"},
      {"balanced", "balanced"},
      {"performance", "performance"},
      {"ultra_performance", "ultra_performance"},
  };
  // "quality" needs no table entry, since as the fallback it also covers empty and unknown text.
  return normal_word(text, kWords, "quality");
}

// Plain "dlss" means the 2x mode, so " DLSS " gives "dlss2x"; anything unlisted turns the feature
// off.
std::string_view frame_generation_word(std::string_view text) {
  static constexpr std::string_view kWords[][2] = {
      {"dlss", "dlss2x"}, {"dlss2x", "dlss2x"}, {"dlss3x", "dlss3x"}, {"dlss4x", "dlss4x"},
      {"fsr3", "fsr3"},   {"xess", "xess"},     {"metalfx", "metalfx"},
  };
  return normal_word(text, kWords, "off");
}

std::vector<std::string> available(const std::filesystem::path& /*engine_folder*/) { return {}; }

std::vector<std::string> frame_generation_choices() {
  static const bool present = metalfx_frame_generation_present();
  if (!present) return {};
  return {"metalfx"};
}

}  // namespace ruvo_cfg::upscaler_files
