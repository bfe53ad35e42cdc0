// Script-drawn screens of the project: a navigator's map drawn into a texture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ruvo_model::screens {

struct NavigatorTextureDef {
  std::optional<std::string> source;
  std::size_t script_texture = 0;  // its slot in the model's script textures
  double scale = 1.0;              // 0.25 to 4.0
  std::int32_t width = 1;          // 1 to 4096
  std::int32_t height = 1;         // 1 to 4096
  std::array<bool, 4> flags{};

  friend bool operator==(const NavigatorTextureDef&, const NavigatorTextureDef&) = default;
};

}  // namespace ruvo_model::screens
