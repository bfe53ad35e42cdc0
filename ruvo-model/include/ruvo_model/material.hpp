// The materials of a mesh: one per texture, with what the file says about it.
// A texture change ("[matl_change]") and the items made from it
// ("[matl_item]") sit in the same list beside the base material they change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ruvo_model/emission.hpp"

namespace ruvo_model {

enum class TexAddress : std::uint8_t { Default = 0, Mirror = 1, Clamp = 2, Border = 3, MirrorOnce = 4 };

// The three lines of "[matl_change]": texture, index and the line that follows.
struct MaterialChange {
  std::string texture;
  std::int32_t index = 0;
  std::string third;

  friend bool operator==(const MaterialChange&, const MaterialChange&) = default;
};

using TextPair = std::pair<std::string, std::string>;
using TextNumber = std::pair<std::string, float>;

struct MaterialDef {
  std::string name;  // the texture named by "[matl]" or "[matl_change]"
  std::optional<TextNumber> envmap;
  std::optional<std::string> envmap_mask;
  std::optional<TextNumber> bumpmap;
  std::optional<std::string> transmap;
  std::optional<MaterialChange> change;  // change entries and the items made from them
  std::optional<std::string> raindropmap;
  std::optional<std::string> texcoordtransx;
  std::optional<std::string> texcoordtransy;
  std::optional<std::string> alphascale;
  std::optional<TextPair> freetex;  // the last "[matl_freetex]"
  std::vector<TextPair> freetex_list;
  std::optional<TextPair> lightmap;  // the last "[matl_lightmap]"
  std::vector<TextPair> lightmap_list;
  std::optional<std::string> nightmap;
  std::optional<TextNumber> glow;
  std::optional<emission::Emission> emission;
  std::optional<std::int32_t> script_texture;  // index into the model's script textures
  std::optional<std::int32_t> text_texture;    // index into the model's text textures
  std::optional<float> led_glow;               // 0 to 1
  std::optional<std::array<float, 3>> basecolor;  // each 0 to 1
  std::optional<float> metallic;                  // 0 to 1
  std::optional<float> roughness;                 // 0 to 1
  std::optional<float> normal_strength;           // 0 to 4
  std::optional<float> occlusion_strength;        // 0 to 1
  std::array<float, 4> border{};
  std::optional<std::array<float, 14>> allcolor;
  std::int32_t index = 0;  // the integer line after the texture
  std::int32_t alpha = 0;
  bool alpha_set = false;  // "[matl_alpha]" gave `alpha`
  std::int32_t zbias = 0;
  bool nozwrite = false;
  bool nozcheck = false;
  bool envmaprealtime = false;
  bool nodirt = false;
  bool item = false;  // made by "[matl_item]"
  TexAddress texadress = TexAddress::Default;

  [[nodiscard]] bool is_base() const { return !change && !item; }
  [[nodiscard]] bool is_change_entry() const { return change && !item; }

  // Fills this item's unset settings from its base material; name, index,
  // change and the item mark stay its own.
  void inherit(const MaterialDef& base);

  friend bool operator==(const MaterialDef&, const MaterialDef&) = default;
};

}  // namespace ruvo_model
