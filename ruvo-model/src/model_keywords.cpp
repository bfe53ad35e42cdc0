// The model-level and mesh-level keywords; the material keywords are in material.cpp.
#include <algorithm>
#include <charconv>
#include <limits>

#include "reading.hpp"
#include "ruvo_cfg/name_table.hpp"
#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_model/model.hpp"
#include "standard_float.hpp"

namespace ruvo_model {

namespace {

using ruvo_cfg::CfgReader;
using detail::read_floats;

// Limits a 64-bit number to the 32-bit range instead of letting the cast wrap, so 3000000000
// becomes 2147483647.
std::int32_t clamped_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::string decimal(std::int32_t v) {
  char buf[16];
  // to_chars writes no terminating zero, so the end pointer gives the length. The longest value,
  // -2147483648, takes 11 of the 16 characters.
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

// Levels of detail: meshes before the first "[LOD]" join the level that value gives.
void lod_keyword(Model& m, CfgReader& r) {
  const float size = r.f32();
  // For a mesh before any "[LOD]", mesh_keyword has made the level {0, 0.0}. A first "[LOD]" of
  // 0.5 turns it into {0, 0.5}; the next one adds a level that starts at the mesh to come.
  if (m.lod_pending && m.lods.size() == 1) {
    m.lods.front().size = size;
  } else {
    m.lods.push_back({m.meshes.size(), size});
  }
  m.lod_pending = false;
}

void mesh_keyword(Model& m, CfgReader& r) {
  // Done before the mesh is added, since lods.size() - 1 below needs at least one level.
  if (m.lods.empty()) {
    m.lods.push_back({0, 0.0F});
    m.lod_pending = true;
  }
  static const std::vector<std::int32_t> kFirstLamps{0, 1, 2, 3};
  // A mesh starts with the lamps of the mesh before it, and the first one with 0 to 3 even if the
  // model has fewer; tidy_interior_lamps drops the surplus at the end.
  const std::vector<std::int32_t>& lamps = m.meshes.empty() ? kFirstLamps : m.meshes.back().illumination_interior;
  // Copied before emplace_back, which may move the meshes and leave the reference dangling.
  std::vector<std::int32_t> copied = lamps;
  MeshDef& mesh = m.meshes.emplace_back();
  mesh.file = r.str();
  mesh.lod = m.lods.size() - 1;
  mesh.illumination_interior = std::move(copied);
}

void item_keyword(Model& m, CfgReader& r) {
  ModelItem item;
  item.name = r.word();
  item.second = r.str();
  item.third = r.str();
  m.items.push_back(std::move(item));
}

void setvar_keyword(Model& m, CfgReader& r) {
  std::string name = r.str();
  const float value = r.f32();
  // Position decides the owner: before the first item the variable belongs to the model,
  // afterwards to the latest item.
  auto& vars = m.items.empty() ? m.vars : m.items.back().vars;
  vars.emplace_back(std::move(name), value);
}

void ctc_keyword(Model& m, CfgReader& r) {
  Ctc ctc;
  ctc.name = r.str();
  ctc.folder = r.str();
  ctc.number = r.i32();
  m.ctcs.push_back(std::move(ctc));
}

void ctctexture_keyword(Model& m, CfgReader& r) {
  std::string first = r.str();
  m.ctc_textures.emplace_back(std::move(first), r.str());
}

void light_keyword(Model& m, CfgReader& r) {
  std::array<std::string, 7> lines;
  for (auto& line : lines) line = r.str();
  m.lights.push_back(std::move(lines));
}

void interiorlight_keyword(Model& m, CfgReader& r) {
  InteriorLight light;
  light.var = r.str();
  light.single = r.f32();
  light.group_1 = read_floats<3>(r);
  light.group_2 = read_floats<3>(r);
  m.interior_lights.push_back(std::move(light));
}

void spotlight_keyword(Model& m, CfgReader& r) { m.spotlights.push_back({read_floats<12>(r)}); }

void spotlight_2_keyword(Model& m, CfgReader& r) {
  Spotlight2 light;
  light.values = read_floats<12>(r);
  light.var = r.str();
  // The optional line is any line but a keyword line; the end of the file counts as one.
  light.below_half = true;
  const auto next = detail::peek_line(r);
  // A keyword straight after the block leaves below_half true; a line of 0.5 makes it false and
  // one of 0.2 keeps it true.
  if (!next || !detail::is_keyword_line(r, *next)) light.below_half = !(r.f32() >= 0.5F);
  m.spotlights_2.push_back(std::move(light));
}

void spotlight_cookie_keyword(Model& m, CfgReader& r) {
  m.spotlight_cookies.push_back(extensions::SpotlightCookie::read(r));
}

void scripttexture_keyword(Model& m, CfgReader& r) {
  const std::int32_t width = r.i32();
  m.script_textures.push_back({width, r.i32()});
}

void htmltexture_keyword(Model& m, CfgReader& r) {
  HtmlTextureDef html;
  html.width = r.i32();
  html.height = r.i32();
  html.name = r.str();
  html.lit = Model::take_lit_flag(r);
  // Taken before the push below, so it is the position of the script texture added for this HTML
  // texture: 2 if two were there. That extra entry also shifts the numbers of script textures
  // declared later.
  html.script_texture = m.script_textures.size();
  m.script_textures.push_back({html.width, html.height});
  m.html_textures.push_back(std::move(html));
}

void navigatortexture_keyword(Model& m, CfgReader& r) { m.parse_navigator_texture(r); }

// The part shared by both text texture keywords. "[texttexture_enh]" reads its two extra lines
// after it, so the order of reads here fixes the layout of both blocks.
TextTexture read_text_texture(CfgReader& r) {
  TextTexture t;
  t.first = r.str();
  t.second = r.str();
  t.width = r.i32();
  t.height = r.i32();
  t.full_color = Model::text_full_color(r);
  t.numbers = read_floats<3>(r);
  return t;
}

void texttexture_keyword(Model& m, CfgReader& r) { m.text_textures.push_back(read_text_texture(r)); }

void texttexture_enh_keyword(Model& m, CfgReader& r) {
  TextTexture t = read_text_texture(r);
  std::string extra_1 = r.str();
  std::string extra_2 = r.str();
  t.extra_1 = clamped_i32(ruvo_cfg::number::parse_i64(extra_1));
  // At least 1, so a line of 0 or -3 is stored as 1, while text_texture_lines keeps the text as
  // written.
  t.extra_2 = std::max<std::int32_t>(1, clamped_i32(ruvo_cfg::number::parse_i64(extra_2)));
  // Just the "_enh" keyword adds an entry here, so positions in this list and in text_textures can
  // differ. The texts are copied because t itself is moved away afterwards.
  m.text_texture_lines.push_back(
      {t.first, t.second, decimal(t.width), decimal(t.height), std::move(extra_1), std::move(extra_2)});
  m.text_textures.push_back(std::move(t));
}

void vfdmaxmin_keyword(Model& m, CfgReader& r) { m.vfd_max_min = read_floats<6>(r); }
void detail_factor_keyword(Model& m, CfgReader& r) { m.detail_factor = r.f32(); }
void tex_detail_factor_keyword(Model& m, CfgReader& r) { m.tex_detail_factor = r.f32(); }
void rendertype_keyword(Model& m, CfgReader& r) { m.rendertype = ruvo_cfg::ascii_lower(r.word()); }
// Any word but exactly "0" switches it on.
void surface_keyword(Model& m, CfgReader& r) { m.surface = r.word() != "0"; }

// Applies to the current mesh, or to the whole model when there is no current mesh.
void nodistancecheck_keyword(Model& m, CfgReader&) {
  if (MeshDef* mesh = m.current_mesh()) {
    mesh->no_distance_check = true;
  } else {
    m.no_distance_check = true;
  }
}

// Mesh-scope keywords read their lines also without a mesh, and then store nothing.
template <bool MeshDef::*Flag>
void mesh_flag(Model& m, CfgReader&) {
  if (MeshDef* mesh = m.current_mesh()) mesh->*Flag = true;
}

template <std::optional<std::string> MeshDef::*Field>
void mesh_text(Model& m, CfgReader& r) {
  std::string text = r.str();
  if (MeshDef* mesh = m.current_mesh()) mesh->*Field = std::move(text);
}

void viewpoint_keyword(Model& m, CfgReader& r) {
  const std::int32_t v = r.i32();
  if (MeshDef* mesh = m.current_mesh()) mesh->viewpoint = v;
}

void terrainhole_keyword(Model& m, CfgReader& r) {
  std::string text = r.str();
  // The mesh gets a copy, because the model's own list takes the text as well, with or without a
  // mesh.
  if (MeshDef* mesh = m.current_mesh()) mesh->terrainhole = text;
  m.terrain_holes.push_back(std::move(text));
}

void illumination_keyword(Model& m, CfgReader& r) {
  std::vector<std::int32_t> four;
  for (int i = 0; i < 4; ++i) four.push_back(r.i32());
  if (MeshDef* mesh = m.current_mesh()) mesh->illumination = std::move(four);
}

// Replaces the lamps copied from the mesh before, and the next mesh then starts from these.
void illumination_interior_keyword(Model& m, CfgReader& r) {
  std::vector<std::int32_t> lamps = r.i32_list(4);
  if (MeshDef* mesh = m.current_mesh()) mesh->illumination_interior = std::move(lamps);
}

void light_emitter_interior_keyword(Model& m, CfgReader& r) { m.read_light_emitter_interior(r); }

void setbone_keyword(Model& m, CfgReader& r) {
  std::string name = r.str();
  const std::int32_t v = r.i32();
  if (MeshDef* mesh = m.current_mesh()) mesh->bones.emplace_back(std::move(name), v);
}

// Adds an empty animation, which later lines such as "anim_rot" and "offset" fill in through
// Model::handle_token; that works on the last one of the mesh.
void newanim_keyword(Model& m, CfgReader&) {
  if (MeshDef* mesh = m.current_mesh()) mesh->animations.emplace_back();
}

// A name ending in "!" is negated, and several marks count as one: "door!!" gives "door", negated.
// The condition joins the mesh's last group, and a "||" line opens the next.
void visibility_condition(Model& m, CfgReader& r, bool range) {
  const std::string written = r.word();
  std::string_view name = written;
  const bool negated = name.ends_with('!');
  while (name.ends_with('!')) name.remove_suffix(1);
  name = ruvo_cfg::trim(name);
  const float a = r.f32();
  // A plain condition is stored as a range whose two ends are equal.
  const float b = range ? r.f32() : a;
  MeshDef* mesh = m.current_mesh();
  if (mesh == nullptr) return;
  // Holds just the latest plain condition; the full set is in visibility.
  if (!negated && !range) mesh->visible = std::pair<std::string, float>(name, a);
  if (mesh->visibility.empty()) mesh->visibility.emplace_back();
  // The bounds are put in order, so a range written as 5 and 2 is stored as 2 to 5.
  mesh->visibility.back().push_back({std::string(name), std::min(a, b), std::max(a, b), range, negated});
}

void visible_keyword(Model& m, CfgReader& r) { visibility_condition(m, r, false); }
void visible_range_keyword(Model& m, CfgReader& r) { visibility_condition(m, r, true); }

void light_enh_keyword(Model& m, CfgReader& r) {
  LightEnh light;
  light.group_1 = read_floats<3>(r);
  light.group_2 = read_floats<3>(r);
  light.single = r.f32();
  light.var = r.str();
  light.four = read_floats<4>(r);
  // A texture file name may follow; a number there belongs to whatever comes next.
  if (const auto next = detail::peek_line(r)) {
    const std::string_view t = ruvo_cfg::trim(*next);
    // The dot marks a file name: "glow.bmp" is taken, "glow" isn't, and "1.5" is turned down as a
    // number. A refused line stays unread.
    if (!t.empty() && !detail::is_keyword_line(r, *next) && !detail::standard_float(t) &&
        t.find('.') != std::string_view::npos) {
      light.texture = std::string(*next);
      detail::take_peeked(r);
    }
  }
  if (MeshDef* mesh = m.current_mesh()) mesh->light_enh.push_back(std::move(light));
}

void light_enh_2_keyword(Model& m, CfgReader& r) {
  LightEnh2 light;
  light.group_1 = read_floats<3>(r);
  light.group_2 = read_floats<3>(r);
  light.group_3 = read_floats<3>(r);
  light.switch_ = r.boolean();
  light.whole = r.i32();
  light.group_4 = read_floats<3>(r);
  light.single_1 = r.f32();
  light.single_2 = r.f32();
  light.single_3 = r.f32();
  light.var = r.str();
  light.single_4 = r.f32();
  light.single_5 = r.f32();
  // Kept as text; the second and third are also read as numbers below.
  for (auto& line : light.extra_lines) line = r.str();
  // 0.5 is the lowest value that counts as on.
  light.extra_on = ruvo_cfg::number::parse_f32(light.extra_lines[1]) >= 0.5F;
  light.extra_amount = std::max(0.0F, ruvo_cfg::number::parse_f32(light.extra_lines[2]));
  if (const auto next = detail::peek_line(r)) {
    const std::string_view t = ruvo_cfg::trim(*next);
    const std::string lower = ruvo_cfg::ascii_lower(t);
    constexpr std::string_view kPictures[] = {".bmp", ".tga", ".dds", ".png", ".jpg"};
    // The line has to end in one of these extensions, in any letter case, so "Glow.PNG" is taken
    // and a number such as 1.5 stays unread.
    if (std::any_of(std::begin(kPictures), std::end(kPictures), [&](std::string_view ext) { return lower.ends_with(ext); })) {
      light.texture = std::string(t);
      detail::take_peeked(r);
    }
  }
  if (MeshDef* mesh = m.current_mesh()) mesh->light_enh_2.push_back(std::move(light));
}

using KeywordHandler = void (*)(Model&, CfgReader&);

// In byte order.
constexpr ruvo_cfg::NameTable<KeywordHandler, 39> kKeywords({
    {"animparent", mesh_text<&MeshDef::animparent>},
    {"ctc", ctc_keyword},
    {"ctctexture", ctctexture_keyword},
    {"detail_factor", detail_factor_keyword},
    {"htmltexture", htmltexture_keyword},
    {"illumination", illumination_keyword},
    {"illumination_interior", illumination_interior_keyword},
    {"interiorlight", interiorlight_keyword},
    {"isshadow", mesh_flag<&MeshDef::isshadow>},
    {"item", item_keyword},
    {"light", light_keyword},
    {"light_emitter_interior", light_emitter_interior_keyword},
    {"light_enh", light_enh_keyword},
    {"light_enh_2", light_enh_2_keyword},
    {"lod", lod_keyword},
    {"mesh", mesh_keyword},
    {"mesh_ident", mesh_text<&MeshDef::mesh_ident>},
    {"mouseevent", mesh_text<&MeshDef::mouseevent>},
    {"navigatortexture", navigatortexture_keyword},
    {"newanim", newanim_keyword},
    {"nodistancecheck", nodistancecheck_keyword},
    {"rendertype", rendertype_keyword},
    {"scripttexture", scripttexture_keyword},
    {"setbone", setbone_keyword},
    {"setvar", setvar_keyword},
    {"shadow", mesh_flag<&MeshDef::shadow>},
    {"smoothskin", mesh_flag<&MeshDef::smoothskin>},
    {"spotlight", spotlight_keyword},
    {"spotlight_2", spotlight_2_keyword},
    {"spotlight_cookie", spotlight_cookie_keyword},
    {"surface", surface_keyword},
    {"terrainhole", terrainhole_keyword},
    {"tex_detail_factor", tex_detail_factor_keyword},
    {"texttexture", texttexture_keyword},
    {"texttexture_enh", texttexture_enh_keyword},
    {"vfdmaxmin", vfdmaxmin_keyword},
    {"viewpoint", viewpoint_keyword},
    {"visible", visible_keyword},
    {"visible_range", visible_range_keyword},
});

// Every keyword line of a file is looked up here.
KeywordHandler find_keyword(std::string_view name) {
  const KeywordHandler* handler = kKeywords.find(name);
  return handler == nullptr ? nullptr : *handler;
}

}  // namespace

// The model and mesh table goes first, the material keywords second. False comes back only when
// neither knows the name, and Model::parse then records it as unknown.
bool Model::handle_keyword(std::string_view name, CfgReader& reader) {
  const KeywordHandler handler = find_keyword(name);
  if (handler == nullptr) return handle_material_keyword(name, reader);
  handler(*this, reader);
  return true;
}

// Peeks first, as the flag is optional: a line other than "lit" stays unread for whatever comes
// next. Letter case doesn't matter.
bool Model::take_lit_flag(CfgReader& reader) {
  const auto next = detail::peek_line(reader);
  if (!next || !ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(*next), "lit")) return false;
  detail::take_peeked(reader);
  return true;
}

// The word "true" in any letter case or a nonzero whole number means yes, so 2 does and 0 doesn't.
// The word is taken from the reader either way.
bool Model::text_full_color(CfgReader& reader) {
  const std::string w = reader.word();
  return ruvo_cfg::equals_ascii_nocase(w, "true") || ruvo_cfg::number::parse_i64(w) != 0;
}

}  // namespace ruvo_model
