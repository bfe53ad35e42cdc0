// A vehicle's paint schemes: the texture folders its model names in [CTC]
// entries hold paint scheme files (".cti"), each naming paints and the
// variables a paint sets. Serves the vehicle catalog and the AI-lists editor.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ruvo_cfg/text.hpp"
#include "ruvo_model/model.hpp"
#include "ruvo_vehicle/vehicle.hpp"

namespace ruvo_launcher_lib {

struct PaintSchemes {
  // In order of first appearance; no two equal with ASCII case ignored.
  std::vector<std::string> paint_names;
  // Every folder looked in, listable or not; sorted, without duplicates.
  std::vector<std::filesystem::path> texture_folders;
  // Every paint scheme file read, in reading order: the catalog follows them.
  std::vector<std::filesystem::path> paint_files;
  // Per paint (first spelling), the (variable, value) pairs in reading order.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, float>>>> paint_settings;

  friend bool operator==(const PaintSchemes&, const PaintSchemes&) = default;
};

// Never fails: what cannot be read contributes nothing.
PaintSchemes paint_schemes(const ruvo_vehicle::Vehicle& vehicle);
// The same with the vehicle's model already read (its path resolved against
// the vehicle's folder), so that vehicles sharing a model share its parse.
PaintSchemes paint_schemes(const ruvo_vehicle::Vehicle& vehicle, const ruvo_model::Model& model);

// One paint scheme file's [item] and [setvar] lines added to `into`.
void add_paint_file(const ruvo_cfg::CfgFile& file, PaintSchemes& into);

}  // namespace ruvo_launcher_lib
