// A model description file read into one record: meshes with their materials,
// levels of detail, visibility, animations, lights, script-drawn textures and
// the model-wide settings. The record keeps everything the file says; the
// launcher itself looks only at the paint schemes ("[CTC]").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_model/emission.hpp"
#include "ruvo_model/extensions.hpp"
#include "ruvo_model/material.hpp"
#include "ruvo_model/material_index.hpp"
#include "ruvo_model/screens.hpp"

namespace ruvo_model {

using Vec3 = std::array<float, 3>;

struct Lod {
  std::size_t first_mesh = 0;  // meshes that existed when the level began
  float size = 0.0F;

  friend bool operator==(const Lod&, const Lod&) = default;
};

struct VisibleCond {
  std::string var;
  float low = 0.0F;
  float high = 0.0F;  // low <= high
  bool range = false;    // from "[visible_range]"
  bool negated = false;  // the variable was written with a trailing "!"

  friend bool operator==(const VisibleCond&, const VisibleCond&) = default;
};

struct AnimOrigin {
  struct Trans {
    Vec3 xyz{};
    friend bool operator==(const Trans&, const Trans&) = default;
  };
  struct RotX {
    float angle = 0.0F;
    friend bool operator==(const RotX&, const RotX&) = default;
  };
  struct RotY {
    float angle = 0.0F;
    friend bool operator==(const RotY&, const RotY&) = default;
  };
  struct RotZ {
    float angle = 0.0F;
    friend bool operator==(const RotZ&, const RotZ&) = default;
  };
  struct FromMesh {
    friend bool operator==(const FromMesh&, const FromMesh&) = default;
  };

  std::variant<Trans, RotX, RotY, RotZ, FromMesh> value;

  friend bool operator==(const AnimOrigin&, const AnimOrigin&) = default;
};

enum class AnimKind : std::uint8_t { None, Rotation, Translation };

struct Animation {
  std::vector<AnimOrigin> origins;
  std::string var;
  float factor = 1.0F;
  float offset = 0.0F;
  float delay = 0.0F;
  float maxspeed = 0.0F;
  AnimKind kind = AnimKind::None;

  friend bool operator==(const Animation&, const Animation&) = default;
};

struct LightEnh {
  std::string var;
  std::array<float, 4> four{};
  std::optional<std::string> texture;
  Vec3 group_1{};
  Vec3 group_2{};
  float single = 0.0F;

  friend bool operator==(const LightEnh&, const LightEnh&) = default;
};

struct LightEnh2 {
  std::string var;
  std::array<std::string, 3> extra_lines;
  std::optional<std::string> texture;
  Vec3 group_1{};
  Vec3 group_2{};
  Vec3 group_3{};
  Vec3 group_4{};
  bool switch_ = false;  // the flag line; `switch` is a C++ keyword
  std::int32_t whole = 0;
  float single_1 = 0.0F;
  float single_2 = 0.0F;
  float single_3 = 0.0F;
  float single_4 = 0.0F;
  float single_5 = 0.0F;
  bool extra_on = false;
  float extra_amount = 0.0F;  // >= 0

  friend bool operator==(const LightEnh2&, const LightEnh2&) = default;
};

struct MeshDef {
  std::string file;
  std::optional<std::string> mouseevent;
  std::vector<std::pair<std::string, std::int32_t>> bones;
  std::optional<std::string> animparent;
  std::vector<Animation> animations;
  std::optional<std::pair<std::string, float>> visible;  // the last plain "[visible]"
  std::vector<std::vector<VisibleCond>> visibility;       // groups; "||" starts the next
  std::vector<std::int32_t> illumination;
  std::vector<std::int32_t> illumination_interior;  // indices into the model's interior lights
  std::list<MaterialDef> materials;  // a list: selecting a texture again moves it to the end
  std::optional<std::string> mesh_ident;
  std::vector<LightEnh> light_enh;
  std::vector<LightEnh2> light_enh_2;
  std::optional<extensions::InteriorEmitter> interior_emitter;
  std::optional<std::string> terrainhole;
  std::size_t lod = 0;  // index into the model's levels of detail
  std::int32_t viewpoint = 0;
  bool shadow = false;
  bool isshadow = false;
  bool smoothskin = false;
  bool no_distance_check = false;

  friend bool operator==(const MeshDef&, const MeshDef&) = default;
};

struct Ctc {
  std::string name;
  std::string folder;  // relative to the vehicle file's folder
  std::int32_t number = 0;

  friend bool operator==(const Ctc&, const Ctc&) = default;
};

struct ScriptTexture {
  std::int32_t width = 0;
  std::int32_t height = 0;

  friend bool operator==(const ScriptTexture&, const ScriptTexture&) = default;
};

struct TextTexture {
  std::string first;
  std::string second;
  std::int32_t width = 0;
  std::int32_t height = 0;
  Vec3 numbers{};
  std::int32_t extra_1 = 0;
  std::int32_t extra_2 = 1;  // >= 1
  bool full_color = false;

  friend bool operator==(const TextTexture&, const TextTexture&) = default;
};

struct HtmlTextureDef {
  std::string name;
  std::size_t script_texture = 0;  // its slot in the model's script textures
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool lit = false;

  friend bool operator==(const HtmlTextureDef&, const HtmlTextureDef&) = default;
};

struct Spotlight {
  std::array<float, 12> values{};

  friend bool operator==(const Spotlight&, const Spotlight&) = default;
};

struct Spotlight2 {
  std::array<float, 12> values{};
  std::string var;
  bool below_half = false;

  friend bool operator==(const Spotlight2&, const Spotlight2&) = default;
};

struct InteriorLight {
  std::string var;
  float single = 0.0F;
  Vec3 group_1{};
  Vec3 group_2{};

  friend bool operator==(const InteriorLight&, const InteriorLight&) = default;
};

struct ModelItem {
  std::string name;
  std::string second;
  std::string third;
  std::vector<std::pair<std::string, float>> vars;

  friend bool operator==(const ModelItem&, const ModelItem&) = default;
};

struct Smoke {
  std::vector<std::string> lines;

  friend bool operator==(const Smoke&, const Smoke&) = default;
};

struct ParticleEmitter {
  std::vector<std::string> lines;
  std::optional<Vec3> attach_to;

  friend bool operator==(const ParticleEmitter&, const ParticleEmitter&) = default;
};

struct Model {
  std::filesystem::path path;
  std::optional<std::string> rendertype;
  std::vector<std::string> terrain_holes;
  std::vector<Lod> lods;
  std::vector<MeshDef> meshes;  // the last one is the current mesh
  std::vector<Ctc> ctcs;
  std::vector<std::pair<std::string, std::string>> ctc_textures;
  std::vector<ScriptTexture> script_textures;  // one slot per script, HTML and navigator texture
  std::vector<HtmlTextureDef> html_textures;
  std::vector<screens::NavigatorTextureDef> navigator_textures;
  std::vector<TextTexture> text_textures;
  std::vector<std::array<std::string, 6>> text_texture_lines;
  std::vector<std::string> texchanges;
  std::vector<Smoke> smokes;
  std::vector<ParticleEmitter> particle_emitters;
  std::vector<Spotlight> spotlights;
  std::vector<Spotlight2> spotlights_2;
  std::vector<extensions::SpotlightCookie> spotlight_cookies;
  std::vector<InteriorLight> interior_lights;
  std::vector<std::array<std::string, 7>> lights;
  std::vector<std::pair<std::string, float>> vars;  // "[setvar]" before the first item
  std::vector<ModelItem> items;
  std::vector<std::pair<std::string, std::size_t>> unknown_keywords;  // lower case, line from 1
  std::optional<std::array<float, 6>> vfd_max_min;
  float detail_factor = 1.0F;
  float tex_detail_factor = 1.0F;
  bool lod_pending = false;        // a level was made for meshes before any "[LOD]"
  bool no_distance_check = false;  // "[noDistanceCheck]" with no mesh yet
  std::optional<bool> surface;

  // Reads the file through the layered file access; fails only when it cannot be read.
  static ruvo_cfg::Result<Model> load(const std::filesystem::path& path);
  // The record of the decoded lines; never fails.
  static Model parse(const ruvo_cfg::CfgFile& file);

  // One keyword (lower case, no brackets) and its lines; whether it is known.
  // Keywords of the materials' table are passed on to handle_material_keyword.
  bool handle_keyword(std::string_view name, ruvo_cfg::CfgReader& reader);
  bool handle_material_keyword(std::string_view name, ruvo_cfg::CfgReader& reader);
  // One animation token or the visibility group break "||".
  void handle_token(std::string_view token, ruvo_cfg::CfgReader& reader);

  // The steps after reading, in this order.
  void tidy_interior_lamps();
  void tidy_visible();

  // Block readers.
  static bool take_lit_flag(ruvo_cfg::CfgReader& reader);
  static bool text_full_color(ruvo_cfg::CfgReader& reader);
  void read_light_emitter_interior(ruvo_cfg::CfgReader& reader);
  void parse_navigator_texture(ruvo_cfg::CfgReader& reader);
  void parse_use_navigator_texture(ruvo_cfg::CfgReader& reader);

  MeshDef* current_mesh() { return meshes.empty() ? nullptr : &meshes.back(); }
  // The material a setting applies to; may insert the base material of a
  // trailing change entry. None without a mesh or a material.
  MaterialDef* cur_matl();
  // The current material's emission, made with its defaults on first use.
  ruvo_model::emission::Emission* emission();

 private:
  // "[matl]", "[matl_change]" and "[matl_item]" on the current mesh.
  void select_matl(std::string name, std::int32_t index);
  void add_matl_change(MaterialChange change);
  void add_matl_item();
  // The index, in step with the current mesh's materials.
  detail::MaterialIndex& materials_index(MeshDef& mesh);

  detail::MaterialIndex material_index_;
};

}  // namespace ruvo_model
