// Any bytes as a model description file: reading never fails, and every value
// the reader promises to keep in range is in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_model/model.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Both ends are included. NaN fails both comparisons, so it counts as out of range.
bool in(float v, float low, float high) { return v >= low && v <= high; }

void check_material(const ruvo_model::MaterialDef& m) {
  // A value that was not set passes; only one that is present must lie in the range.
  for (const auto& v : {m.metallic, m.roughness, m.occlusion_strength, m.led_glow}) check(!v || in(*v, 0, 1));
  check(!m.normal_strength || in(*m.normal_strength, 0, 4));
  if (m.basecolor) {
    for (float c : *m.basecolor) check(in(c, 0, 1));
  }
  if (m.emission) {
    const auto& e = *m.emission;
    check(!e.nits || *e.nits >= 0);
    check(!e.kelvin || in(*e.kelvin, 500, 40000));
    check(e.fade[0] >= 0 && e.fade[1] >= 0 && e.strength >= 0);
    for (float c : e.colour) check(in(c, 0, 1));
    // A light colour may be marked as coming from the filament or from the kelvin tag, but not
    // from both.
    check(!(e.filament && e.kelvin_tag));
    check(!e.texture || !e.texture->empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // An empty sink drops the log messages, so malformed inputs do not flood the output. It is set
  // once, before the first input.
  ruvo_cfg::log::set_sink([](ruvo_cfg::log::Level, std::string_view, std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = ruvo_cfg::CfgFile::from_bytes(
      "model.cfg", std::string_view(reinterpret_cast<const char*>(data), size));
  const ruvo_model::Model m = ruvo_model::Model::parse(file);
  const std::size_t lamps = m.interior_lights.size();
  for (const auto& mesh : m.meshes) {
    // Because each mesh names a valid level, a model with meshes has at least one entry in lods.
    check(mesh.lod < m.lods.size());
    std::set<std::int32_t> seen;
    for (std::int32_t lamp : mesh.illumination_interior) {
      // Each number is an index into interior_lights, and insert(...).second is false for a
      // repeat, so a mesh may not list the same lamp twice.
      check(lamp >= 0 && static_cast<std::size_t>(lamp) < lamps && seen.insert(lamp).second);
    }
    for (const auto& group : mesh.visibility) {
      for (const auto& c : group) check(c.low <= c.high);
    }
    if (mesh.interior_emitter) {
      check(mesh.interior_emitter->amount >= 0 && in(static_cast<float>(mesh.interior_emitter->count), 1, 16));
    }
    // Base materials are one per texture and index.
    std::set<std::pair<std::string, std::int32_t>> bases;
    for (const auto& matl : mesh.materials) {
      check_material(matl);
      // The key is the lowercased name with the index: "Glass.bmp" and "glass.bmp" with index 0
      // clash, while index 1 is a separate entry. Materials that are not base may repeat.
      if (matl.is_base()) check(bases.emplace(ruvo_cfg::ascii_lower(matl.name), matl.index).second);
    }
  }
  // Equality is allowed: a level that starts at the end of the list has no meshes.
  for (const auto& lod : m.lods) check(lod.first_mesh <= m.meshes.size());
  for (const auto& nav : m.navigator_textures) {
    check(nav.width >= 1 && nav.width <= 4096 && nav.height >= 1 && nav.height <= 4096);
    // script_texture is used as an index, so a navigator must always have its entry in
    // script_textures.
    check(nav.scale >= 0.25 && nav.scale <= 4.0 && nav.script_texture < m.script_textures.size());
  }
  for (const auto& html : m.html_textures) check(html.script_texture < m.script_textures.size());
  for (const auto& t : m.text_textures) check(t.extra_2 >= 1);
  for (const auto& c : m.spotlight_cookies) check(c.amount >= 0);
  // Line numbers count from 1, so the last line equals lines.size(), and a file without lines can
  // report no keyword.
  for (const auto& [name, line] : m.unknown_keywords) check(line >= 1 && line <= file.lines.size());
  return 0;
}
