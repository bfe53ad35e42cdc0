// The project's additions to the model format that have rules of their own: a
// light emitter per mesh, the check of a mesh's interior lamp numbers (in
// Model::tidy_interior_lamps) and spotlight cookies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruvo_cfg/reader.hpp"

namespace ruvo_model::extensions {

// The log target of the interior-lamp warning.
inline constexpr std::string_view kLogTarget = "ruvo_model::extensions";

// "[light_emitter_interior]": how strongly a mesh lights the cabin, with how
// many lamps, and the variable that switches it.
struct InteriorEmitter {
  std::optional<std::string> var;
  float amount = 1.0F;     // >= 0
  std::uint32_t count = 4;  // 1 to 16

  friend bool operator==(const InteriorEmitter&, const InteriorEmitter&) = default;
};

// "[spotlight_cookie]": a spotlight shaped by a picture.
struct SpotlightCookie {
  std::string word_1;
  std::string word_2;
  std::optional<std::string> extra_1;
  std::optional<std::string> extra_2;
  std::array<float, 12> values{};
  float amount = 0.0F;  // >= 0

  // Twelve numbers, two words, then up to three optional lines (amount and two
  // texts) that stop at the first empty line, keyword line or the end.
  static SpotlightCookie read(ruvo_cfg::CfgReader& reader);

  friend bool operator==(const SpotlightCookie&, const SpotlightCookie&) = default;
};

}  // namespace ruvo_model::extensions
