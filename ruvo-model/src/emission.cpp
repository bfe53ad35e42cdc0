/*
 * Reads the emissive keywords into an Emission record and attaches that record to the current
 * material. Model::emission supplies the target, or null when there is no material, and
 * read_keyword then consumes the lines either way. Blocks accumulate in one record, each
 * overwriting only its own fields.
 */
#include "ruvo_model/emission.hpp"

#include <algorithm>

#include "reading.hpp"
#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_model/model.hpp"

namespace ruvo_model {

namespace emission {

std::optional<std::string> more(ruvo_cfg::CfgReader& reader) {
  const auto next = detail::peek_line(reader);
  if (!next || detail::is_keyword_line(reader, *next)) return std::nullopt;
  const std::string_view t = ruvo_cfg::trim(*next);
  if (t.empty()) return std::nullopt;
  detail::take_peeked(reader);
  return std::string(t);
}

// Keep this list in step with the branches of read_keyword, which compares the names itself.
bool is_keyword(std::string_view name) {
  return name == "matl_emissive" || name == "matl_emissive_nits" || name == "matl_emissive_kelvin" ||
         name == "matl_emissive_fade" || name == "matl_emissive_texture";
}

bool read_keyword(std::string_view name, Emission* e, ruvo_cfg::CfgReader& reader) {
  // Every line is read first: a keyword without a material still takes its lines.
  Emission ignored;
  Emission& out = e != nullptr ? *e : ignored;
  if (name == "matl_emissive") {
    for (float& c : out.colour) c = std::clamp(reader.f32(), 0.0F, 1.0F);
    out.strength = std::max(0.0F, reader.f32());
    // Without a tag line this clears the tag left by an earlier block.
    out.tag = more(reader);
  } else if (name == "matl_emissive_nits") {
    out.nits = std::max(0.0F, reader.f32());
  } else if (name == "matl_emissive_kelvin") {
    out.kelvin = std::clamp(reader.f32(), 500.0F, 40000.0F);
    auto word = more(reader);
    if (word && ruvo_cfg::equals_ascii_nocase(*word, "filament")) {
      // Both branches set both fields, so a repeated keyword never leaves the flag and a tag
      // together.
      out.filament = true;
      out.kelvin_tag.reset();
    } else {
      out.filament = false;
      out.kelvin_tag = std::move(word);
    }
  } else if (name == "matl_emissive_fade") {
    const float a = std::max(0.0F, reader.f32());
    const auto second = more(reader);
    // A lone 0.5 gives {0.5, 0.5}; a following line of 2 gives {0.5, 2}.
    out.fade = {a, second ? std::max(0.0F, ruvo_cfg::number::parse_f32(*second)) : a};
  } else if (name == "matl_emissive_texture") {
    const std::string text = reader.str();
    const std::string_view t = ruvo_cfg::trim(text);
    // A blank line removes a texture set earlier.
    out.texture = t.empty() ? std::nullopt : std::optional<std::string>(t);
  } else {
    return false;
  }
  return true;
}

}  // namespace emission

emission::Emission* Model::emission() {
  MaterialDef* matl = cur_matl();
  if (matl == nullptr) return nullptr;
  // Created only once, so later keywords keep the earlier settings.
  if (!matl->emission) matl->emission.emplace();
  return &*matl->emission;
}

}  // namespace ruvo_model
