/*
 * Turns a model file into a Model in one pass. load() gets the file and parse() walks its entries:
 * keywords go to handle_keyword, and the bare words in kTokens go to handle_token, which applies
 * them to the last animation or visibility group of the current mesh. What a line affects
 * therefore depends on the keywords before it. Once the entries are read, two tidy passes settle
 * the lamps and the visibility conditions of the meshes.
 */
#include "ruvo_model/model.hpp"

#include <algorithm>
#include <utility>

#include "reading.hpp"

namespace ruvo_model {

namespace {

using ruvo_cfg::CfgEntry;
using ruvo_cfg::CfgEntryView;
using ruvo_cfg::CfgFile;
using ruvo_cfg::CfgReader;

// Lines that stand for themselves, matched whole and in this spelling.
constexpr std::string_view kTokens[] = {"origin_trans", "origin_rot_x", "origin_rot_y", "origin_rot_z",
                                        "origin_from_mesh", "anim_rot", "anim_trans", "offset",
                                        "delay", "maxspeed", "||"};

}  // namespace

ruvo_cfg::Result<Model> Model::load(const std::filesystem::path& path) {
  auto file = CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(std::move(file.error()));
  return parse(*file);
}

Model Model::parse(const CfgFile& file) {
  Model model;
  model.path = file.path;
  CfgReader reader(file, ruvo_cfg::KeywordMode::Plain, /*skip=*/true);
  for (CfgEntryView entry = reader.next_entry_view(kTokens); entry.kind != CfgEntry::End;
       entry = reader.next_entry_view(kTokens)) {
    if (entry.kind == CfgEntry::Word) {
      model.handle_token(entry.word, reader);
      continue;
    }
    // Noted before the handler runs, because the handler moves the reader on.
    const std::size_t line = reader.entry_line;
    if (!model.handle_keyword(entry.keyword, reader)) model.unknown_keywords.emplace_back(entry.keyword, line);
  }
  // Has to wait for the last entry, since an "[interiorlight]" may stand below the meshes that
  // name it.
  model.tidy_interior_lamps();
  model.tidy_visible();
  return model;
}

void Model::handle_token(std::string_view token, CfgReader& reader) {
  MeshDef* mesh = current_mesh();
  if (token == "||") {
    // A break only between conditions: a leading or doubled one changes nothing.
    if (mesh != nullptr && !mesh->visibility.empty() && !mesh->visibility.back().empty()) {
      mesh->visibility.emplace_back();
    }
    return;
  }
  // The lines are read even when there is nothing to apply them to.
  Animation* anim = (mesh != nullptr && !mesh->animations.empty()) ? &mesh->animations.back() : nullptr;
  // Origins pile up in the order of the file, while a value stored through set() replaces the
  // earlier one.
  const auto add_origin = [&](AnimOrigin origin) {
    if (anim != nullptr) anim->origins.push_back(std::move(origin));
  };
  const auto set = [&](float Animation::*field) {
    const float v = reader.f32();
    if (anim != nullptr) anim->*field = v;
  };
  if (token == "anim_rot" || token == "anim_trans") {
    std::string var = reader.word();
    const float factor = reader.f32();
    if (anim != nullptr) {
      anim->kind = token == "anim_rot" ? AnimKind::Rotation : AnimKind::Translation;
      anim->var = std::move(var);
      anim->factor = factor;
    }
  } else if (token == "origin_trans") {
    add_origin({AnimOrigin::Trans{detail::read_floats<3>(reader)}});
  } else if (token == "origin_rot_x") {
    add_origin({AnimOrigin::RotX{reader.f32()}});
  } else if (token == "origin_rot_y") {
    add_origin({AnimOrigin::RotY{reader.f32()}});
  } else if (token == "origin_rot_z") {
    add_origin({AnimOrigin::RotZ{reader.f32()}});
  } else if (token == "origin_from_mesh") {
    add_origin({AnimOrigin::FromMesh{}});
  } else if (token == "offset") {
    set(&Animation::offset);
  } else if (token == "delay") {
    set(&Animation::delay);
  } else if (token == "maxspeed") {
    set(&Animation::maxspeed);
  }
}

// Changes just those meshes whose conditions all lie in one group. With "a" 1 and then "b" 2, only
// "b" 2 is left. A range or a negated condition among them keeps them all, and so does a second
// filled group joined by "||".
void Model::tidy_visible() {
  for (MeshDef& mesh : meshes) {
    const auto filled = std::count_if(mesh.visibility.begin(), mesh.visibility.end(),
                                      [](const auto& group) { return !group.empty(); });
    if (filled != 1) continue;
    const bool plain = std::all_of(mesh.visibility.begin(), mesh.visibility.end(), [](const auto& group) {
      return std::none_of(group.begin(), group.end(), [](const VisibleCond& c) { return c.range || c.negated; });
    });
    if (!plain) continue;
    // Plain "[visible]" lines replace each other: the last one holds.
    const auto& group = *std::find_if(mesh.visibility.begin(), mesh.visibility.end(),
                                      [](const auto& g) { return !g.empty(); });
    // Copied out first, as group refers into the vector that is cleared next.
    VisibleCond kept = group.back();
    mesh.visibility.clear();
    mesh.visibility.push_back({std::move(kept)});
  }
}

}  // namespace ruvo_model
