// Models written line by line in the tests.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/text.hpp"
#include "ruvo_model/model.hpp"

namespace model_test {

// The lines joined with CR LF, as the game's tools write them.
inline std::string text_of(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

inline ruvo_model::Model parse(std::string_view text) {
  return ruvo_model::Model::parse(ruvo_cfg::CfgFile::from_bytes("vehicles/bus/model/model.cfg", text));
}

inline ruvo_model::Model parse(std::initializer_list<std::string_view> lines) { return parse(text_of(lines)); }

inline std::vector<const ruvo_model::MaterialDef*> materials(const ruvo_model::MeshDef& mesh) {
  std::vector<const ruvo_model::MaterialDef*> out;
  for (const auto& m : mesh.materials) out.push_back(&m);
  return out;
}

// The keyword names the model recorded as unknown.
inline std::vector<std::string> unknown_names(const ruvo_model::Model& m) {
  std::vector<std::string> out;
  for (const auto& [name, line] : m.unknown_keywords) out.push_back(name);
  return out;
}

}  // namespace model_test
