// The material keywords: which material a setting applies to, texture changes
// with their items, and the settings themselves.
#include "ruvo_model/material.hpp"

#include <algorithm>
#include <iterator>

#include "reading.hpp"
#include "ruvo_cfg/name_table.hpp"
#include "ruvo_model/model.hpp"

namespace ruvo_model {

namespace {

using ruvo_cfg::CfgReader;

// Each setting reads its lines first and stores them only when there is a material.
using Setting = void (*)(const Model&, MaterialDef*, CfgReader&);

// The keyword line alone switches the flag on, and nothing in the table switches one off again.
template <bool MaterialDef::*Field>
void set_flag(const Model&, MaterialDef* m, CfgReader&) {
  if (m != nullptr) m->*Field = true;
}

template <std::optional<std::string> MaterialDef::*Field>
void set_text(const Model&, MaterialDef* m, CfgReader& r) {
  std::string text = r.str();
  if (m != nullptr) m->*Field = std::move(text);
}

template <std::optional<TextNumber> MaterialDef::*Field>
void set_text_number(const Model&, MaterialDef* m, CfgReader& r) {
  std::string text = r.str();
  const float v = r.f32();
  if (m != nullptr) m->*Field = TextNumber(std::move(text), v);
}

// "[matl_lightmap]" and "[matl_freetex]": every pair kept, the last one also apart.
template <std::optional<TextPair> MaterialDef::*Last, std::vector<TextPair> MaterialDef::*All>
void add_pair(const Model&, MaterialDef* m, CfgReader& r) {
  // Read on its own, because the order in which two arguments of one call are evaluated isn't
  // fixed and the lines could be swapped.
  std::string first = r.str();
  TextPair pair(std::move(first), r.str());
  if (m == nullptr) return;
  (m->*All).push_back(pair);
  // The list takes its copy first, as this move empties the pair. After two keywords the list
  // holds both pairs and this field the later one.
  m->*Last = std::move(pair);
}

template <std::optional<std::int32_t> MaterialDef::*Field>
void set_index(const Model&, MaterialDef* m, CfgReader& r) {
  const std::int32_t v = r.i32();
  if (m != nullptr) m->*Field = v;
}

// Max is the upper bound and 0 the lower one. With Max 4, as for "matl_normal_strength", a line of
// 5.5 is stored as 4 and one of -1 as 0.
template <std::optional<float> MaterialDef::*Field, int Max>
void set_clamped(const Model&, MaterialDef* m, CfgReader& r) {
  const float v = std::clamp(r.f32(), 0.0F, static_cast<float>(Max));
  if (m != nullptr) m->*Field = v;
}

template <TexAddress Mode>
void set_texadress(const Model&, MaterialDef* m, CfgReader&) {
  if (m != nullptr) m->texadress = Mode;
}

// alpha_set records that the file gave an alpha, which the number alone can't show;
// MaterialDef::inherit goes by it.
void matl_alpha(const Model&, MaterialDef* m, CfgReader& r) {
  const std::int32_t v = r.i32();
  if (m == nullptr) return;
  m->alpha = v;
  m->alpha_set = true;
}

void matl_zbias(const Model&, MaterialDef* m, CfgReader& r) {
  const std::int32_t v = r.i32();
  if (m != nullptr) m->zbias = v;
}

void matl_allcolor(const Model&, MaterialDef* m, CfgReader& r) {
  const auto values = detail::read_floats<14>(r);
  if (m != nullptr) m->allcolor = values;
}

// Sets the mode and the border values together. A later clamp or mirror keyword changes the mode
// alone and leaves the values in place.
void matl_texadress_border(const Model&, MaterialDef* m, CfgReader& r) {
  const auto values = detail::read_floats<4>(r);
  if (m == nullptr) return;
  m->texadress = TexAddress::Border;
  m->border = values;
}

void matl_basecolor(const Model&, MaterialDef* m, CfgReader& r) {
  auto values = detail::read_floats<3>(r);
  for (float& v : values) v = std::clamp(v, 0.0F, 1.0F);
  if (m != nullptr) m->basecolor = values;
}

// Only an HTML texture that exists names a script texture.
void usehtmltexture(const Model& model, MaterialDef* m, CfgReader& r) {
  const std::int32_t i = r.i32();
  if (m == nullptr || i < 0 || static_cast<std::size_t>(i) >= model.html_textures.size()) return;
  // The line counts HTML textures but the field counts script textures, so the number is
  // translated: after one "[scripttexture]" and one "[htmltexture]", HTML texture 0 is script
  // texture 1. Just those read earlier in the file can be found.
  m->script_texture = static_cast<std::int32_t>(model.html_textures[static_cast<std::size_t>(i)].script_texture);
}

// In byte order.
constexpr ruvo_cfg::NameTable<Setting, 32> kSettings({
    {"alphascale", set_text<&MaterialDef::alphascale>},
    {"led_glow_effect", set_clamped<&MaterialDef::led_glow, 1>},
    {"matl_allcolor", matl_allcolor},
    {"matl_alpha", matl_alpha},
    {"matl_basecolor", matl_basecolor},
    {"matl_bumpmap", set_text_number<&MaterialDef::bumpmap>},
    {"matl_envmap", set_text_number<&MaterialDef::envmap>},
    {"matl_envmap_mask", set_text<&MaterialDef::envmap_mask>},
    {"matl_envmaprealtime", set_flag<&MaterialDef::envmaprealtime>},
    {"matl_freetex", add_pair<&MaterialDef::freetex, &MaterialDef::freetex_list>},
    {"matl_glow", set_text_number<&MaterialDef::glow>},
    {"matl_lightmap", add_pair<&MaterialDef::lightmap, &MaterialDef::lightmap_list>},
    {"matl_metallic", set_clamped<&MaterialDef::metallic, 1>},
    {"matl_nightmap", set_text<&MaterialDef::nightmap>},
    {"matl_nodirt", set_flag<&MaterialDef::nodirt>},
    {"matl_normal_strength", set_clamped<&MaterialDef::normal_strength, 4>},
    {"matl_nozcheck", set_flag<&MaterialDef::nozcheck>},
    {"matl_nozwrite", set_flag<&MaterialDef::nozwrite>},
    {"matl_occlusion_strength", set_clamped<&MaterialDef::occlusion_strength, 1>},
    {"matl_raindropmap", set_text<&MaterialDef::raindropmap>},
    {"matl_roughness", set_clamped<&MaterialDef::roughness, 1>},
    {"matl_texadress_border", matl_texadress_border},
    {"matl_texadress_clamp", set_texadress<TexAddress::Clamp>},
    {"matl_texadress_mirror", set_texadress<TexAddress::Mirror>},
    {"matl_texadress_mirroronce", set_texadress<TexAddress::MirrorOnce>},
    {"matl_transmap", set_text<&MaterialDef::transmap>},
    {"matl_zbias", matl_zbias},
    {"texcoordtransx", set_text<&MaterialDef::texcoordtransx>},
    {"texcoordtransy", set_text<&MaterialDef::texcoordtransy>},
    {"usehtmltexture", usehtmltexture},
    {"usescripttexture", set_index<&MaterialDef::script_texture>},
    {"usetexttexture", set_index<&MaterialDef::text_texture>},
});

Setting find_setting(std::string_view name) {
  const Setting* setting = kSettings.find(name);
  return setting == nullptr ? nullptr : *setting;
}

}  // namespace

// The settings table is tried first, then emission, then the keywords that add or select entries.
// False means that no line was read, so the caller can record the keyword as unknown.
bool Model::handle_material_keyword(std::string_view name, CfgReader& reader) {
  if (const Setting setting = find_setting(name)) {
    // cur_matl() runs before the setting reads its lines, and after a texture change it may add
    // the base material that the setting is stored in.
    setting(*this, cur_matl(), reader);
  } else if (emission::is_keyword(name)) {
    emission::read_keyword(name, emission(), reader);
  } else if (name == "matl") {
    std::string texture = reader.str();
    select_matl(std::move(texture), reader.i32());
  } else if (name == "matl_change") {
    MaterialChange change;
    change.texture = reader.str();
    change.index = reader.i32();
    change.third = reader.str();
    add_matl_change(std::move(change));
  } else if (name == "matl_item") {
    add_matl_item();
  } else if (name == "usenavigatortexture") {
    parse_use_navigator_texture(reader);
  } else if (name == "texchanges") {
    texchanges.push_back(reader.str());
  } else if (name == "smoke") {
    Smoke smoke;
    for (int i = 0; i < 19; ++i) smoke.lines.push_back(reader.str());
    smokes.push_back(std::move(smoke));
  } else if (name == "particle_emitter") {
    particle_emitters.push_back({reader.rest_of_block(), std::nullopt});
  } else if (name == "ps_attachto") {
    // Read even without an emitter, so that the numbers don't stay behind in the block; otherwise
    // they go to the latest emitter.
    const auto at = detail::read_floats<3>(reader);
    if (!particle_emitters.empty()) particle_emitters.back().attach_to = at;
  } else {
    return false;
  }
  return true;
}

// One index serves all meshes, and follow() rebuilds it when it describes another list. The mesh
// count goes in too, so that a new mesh's list at an address used before isn't mistaken for the
// old one.
detail::MaterialIndex& Model::materials_index(MeshDef& mesh) {
  material_index_.follow(mesh.materials, meshes.size());
  return material_index_;
}

// Finds the entry that settings go to: the last one of the current mesh, unless that is a texture
// change. The result is null without a mesh or before its first material.
MaterialDef* Model::cur_matl() {
  MeshDef* mesh = current_mesh();
  if (mesh == nullptr || mesh->materials.empty()) return nullptr;
  auto& list = mesh->materials;
  MaterialDef& last = list.back();
  if (!last.is_change_entry()) return &last;
  // Settings after a texture change belong to the base material of that texture.
  auto& index = materials_index(*mesh);
  if (const auto found = index.base(last.name, last.index)) {
    const detail::MaterialIndex::List::iterator at = *found;
    return &*at;
  }
  // Goes just before the change entry, which must stay last for the settings and items that
  // follow. Adding to the list doesn't move its elements, so last can still be read.
  const auto inserted = list.emplace(std::prev(list.end()));
  inserted->name = last.name;
  inserted->index = last.index;
  index.add_base(inserted);
  // follow() takes a different list size as the sign of a stale index, so the index is told once
  // the list has grown.
  index.settled(list);
  return &*inserted;
}

// A name and index seen before select the old entry with its settings instead of adding another.
// After "a.bmp" 0 and "b.bmp" 0, a line pair "A.BMP" 0 finds the first entry and moves it behind
// "b.bmp".
void Model::select_matl(std::string name, std::int32_t index_line) {
  MeshDef* mesh = current_mesh();
  if (mesh == nullptr) return;
  auto& list = mesh->materials;
  auto& index = materials_index(*mesh);
  if (const auto found = index.base(name, index_line)) {
    // Splicing relinks the element without copying it, so the iterator held by the index stays
    // valid.
    list.splice(list.end(), list, *found);
  } else {
    MaterialDef& matl = list.emplace_back();
    matl.name = std::move(name);
    matl.index = index_line;
    index.add_base(std::prev(list.end()));
  }
  index.settled(list);
}

void Model::add_matl_change(MaterialChange change) {
  MeshDef* mesh = current_mesh();
  if (mesh == nullptr) return;
  auto& list = mesh->materials;
  auto& index = materials_index(*mesh);
  MaterialDef& entry = list.emplace_back();
  // Copied before the change is moved away below; cur_matl and add_matl_item look up the base with
  // these two.
  entry.name = change.texture;
  entry.index = change.index;
  entry.change = std::move(change);
  index.add_change(std::prev(list.end()));
  index.settled(list);
}

// An item is a copy of the latest texture change, completed from the base material if there is
// one. Two items after one change both start from that change, so the second takes nothing from
// the first.
void Model::add_matl_item() {
  MeshDef* mesh = current_mesh();
  if (mesh == nullptr || mesh->materials.empty() || mesh->materials.back().is_base()) return;
  auto& list = mesh->materials;
  auto& index = materials_index(*mesh);
  const auto change = index.last_change();
  if (!change) return;
  MaterialDef& item = list.emplace_back(**change);
  if (const auto base = index.base(item.name, item.index)) item.inherit(**base);
  item.item = true;
  index.settled(list);
}

// Fills the gaps of this entry from the base, and what the entry already has wins. Flags are
// joined, as one that is off can't be told from one that was not given.
void MaterialDef::inherit(const MaterialDef& base) {
  if (!alpha_set && base.alpha_set) {
    alpha = base.alpha;
    alpha_set = true;
  }
  nozwrite = nozwrite || base.nozwrite;
  nozcheck = nozcheck || base.nozcheck;
  envmaprealtime = envmaprealtime || base.envmaprealtime;
  nodirt = nodirt || base.nodirt;
  // Zero counts as not given, so the base value replaces it.
  if (zbias == 0) zbias = base.zbias;
  const auto fill = [](auto& mine, const auto& theirs) {
    if (!mine) mine = theirs;
  };
  fill(envmap, base.envmap);
  fill(envmap_mask, base.envmap_mask);
  fill(bumpmap, base.bumpmap);
  fill(transmap, base.transmap);
  fill(raindropmap, base.raindropmap);
  fill(texcoordtransx, base.texcoordtransx);
  fill(texcoordtransy, base.texcoordtransy);
  fill(script_texture, base.script_texture);
  fill(text_texture, base.text_texture);
  fill(alphascale, base.alphascale);
  fill(freetex, base.freetex);
  fill(nightmap, base.nightmap);
  fill(glow, base.glow);
  fill(led_glow, base.led_glow);
  fill(allcolor, base.allcolor);
  fill(basecolor, base.basecolor);
  fill(metallic, base.metallic);
  fill(roughness, base.roughness);
  fill(normal_strength, base.normal_strength);
  fill(occlusion_strength, base.occlusion_strength);
  fill(emission, base.emission);
  // An entry with its own mode keeps its border too. One without takes the base's mode, and the
  // base's border only if its own values are all 0.
  if (texadress == TexAddress::Default) {
    texadress = base.texadress;
    if (std::all_of(border.begin(), border.end(), [](float v) { return v == 0.0F; })) border = base.border;
  }
  if (freetex_list.empty()) freetex_list = base.freetex_list;
  // The list is taken whole, not merged, and the last lightmap comes with it so that the two
  // agree.
  if (lightmap_list.empty() && !base.lightmap_list.empty()) {
    lightmap_list = base.lightmap_list;
    lightmap = base.lightmap;
  }
}

}  // namespace ruvo_model
