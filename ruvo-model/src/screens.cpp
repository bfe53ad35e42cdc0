#include "ruvo_model/screens.hpp"

#include <algorithm>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_model/model.hpp"
#include "standard_float.hpp"

namespace ruvo_model {

void Model::parse_navigator_texture(ruvo_cfg::CfgReader& reader) {
  screens::NavigatorTextureDef nav;
  nav.width = std::clamp<std::int32_t>(reader.i32(), 1, 4096);
  nav.height = std::clamp<std::int32_t>(reader.i32(), 1, 4096);
  // Six optional lines; a keyword line ends them all, unread.
  const std::string source(ruvo_cfg::trim(reader.param_line()));
  if (!source.empty()) nav.source = source;
  const auto scale = detail::standard_float(ruvo_cfg::trim(reader.param_line()));
  nav.scale = scale && *scale >= 0.25 && *scale <= 4.0 ? *scale : 1.0;
  for (bool& flag : nav.flags) flag = ruvo_cfg::trim(reader.param_line()) == "1";
  nav.script_texture = script_textures.size();
  script_textures.push_back({nav.width, nav.height});
  navigator_textures.push_back(std::move(nav));
}

void Model::parse_use_navigator_texture(ruvo_cfg::CfgReader& reader) {
  const std::int32_t i = reader.i32();
  // Looked up also for an index that sets nothing: that can settle a change entry's base.
  MaterialDef* matl = cur_matl();
  if (matl == nullptr || i < 0 || static_cast<std::size_t>(i) >= navigator_textures.size()) return;
  matl->script_texture = static_cast<std::int32_t>(navigator_textures[static_cast<std::size_t>(i)].script_texture);
}

}  // namespace ruvo_model
