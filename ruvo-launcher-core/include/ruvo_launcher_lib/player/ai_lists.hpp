// The AI-lists editor: a map's AI groups and the car-use rule of each line as
// the player edits them for a date, and the vehicles the AI can use. The
// map's own files are never changed: the player's changes live in the
// content folder at the map's place, as the user lists file
// "ailists_#user.cfg" and generated rule files "car_use/!kelvara-ai-lists-NNN.rcu",
// which every later read sees in front of the map's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_map/ailists.hpp"

namespace ruvo_launcher_lib::ai_lists {

namespace fs = std::filesystem;

// The player's files at a map's place: the user lists file, and the folder of
// the rule files the editor generates, each named with its mark at the start.
inline constexpr std::string_view kUserLists = "ailists_#user.cfg";
inline constexpr std::string_view kRulesFolder = "car_use";
inline constexpr std::string_view kRuleMark = "!kelvara-ai-lists-";

// Where one map's files are: built by `place` for one operation.
struct Place {
  fs::path content;  // the launcher's content folder
  fs::path map_dir;  // the folder of the map's file, resolved across the roots
  fs::path map_rel;  // the map argument's folder: relative, plain names only, never empty

  // The map's folder in the content folder as the disk spells it there
  // ("Maps/town" when a mod made it so), else as the argument names it.
  [[nodiscard]] fs::path own_dir() const;
  [[nodiscard]] fs::path lists_file() const { return own_dir() / kUserLists; }
  [[nodiscard]] fs::path rules_dir() const;
};

// The place of the map file named by a game path ("maps\X\global.cfg").
// Fails with the resolver's error, "{} is not a map file" (a map argument
// without a plain relative folder) or "no content folder".
ruvo_cfg::Result<Place> place(std::string_view map);

// The generated rule files directly in a real folder, sorted by name bytes;
// nothing when the folder cannot be read.
std::vector<fs::path> files_of(const fs::path& folder);

// ---- the records that carry groups and rules between the page and the launcher

struct VehicleJson {
  std::string file;
  float weight = 0;
  friend bool operator==(const VehicleJson&, const VehicleJson&) = default;
};

struct EntryJson {
  std::string number;
  std::string registration;
  std::string paint;
  std::optional<std::int32_t> from;
  std::optional<std::int32_t> to;
  friend bool operator==(const EntryJson&, const EntryJson&) = default;
};

struct TypGroupJson {
  std::string file;
  std::vector<EntryJson> entries;
  friend bool operator==(const TypGroupJson&, const TypGroupJson&) = default;
};

struct GroupJson {
  std::string name;
  bool depot = false;
  std::optional<std::string> hof;
  std::vector<VehicleJson> vehicles;
  std::vector<TypGroupJson> typgroups;

  // Field for field; a vehicle's two optional texts are not carried.
  static GroupJson from_group(const ruvo_map::ailists::AiGroup& group);
  // The group to write: a blank HOF is none, a weight below 0 or not finite is 0.
  [[nodiscard]] ruvo_map::ailists::AiGroup to_group() const;

  friend bool operator==(const GroupJson&, const GroupJson&) = default;
};

struct RuleJson {
  std::string line;
  std::string mode;  // "only" or "prefer"
  float factor = 1.0F;
  std::vector<std::string> types;
  friend bool operator==(const RuleJson&, const RuleJson&) = default;
};

// Written with every field; a missing optional value as null.
void to_json(nlohmann::json& out, const VehicleJson& v);
void to_json(nlohmann::json& out, const EntryJson& e);
void to_json(nlohmann::json& out, const TypGroupJson& t);
void to_json(nlohmann::json& out, const GroupJson& g);
void to_json(nlohmann::json& out, const RuleJson& r);

// Strict reading: an object (unknown keys ignored) or an array of the field
// values in order (trailing ones may be left off when they have a default).
// A wrong type, a missing required field or a surplus value fails, naming
// where ("[2].vehicles[0].weight: ...").
ruvo_cfg::Result<GroupJson> read_group(const nlohmann::json& value);
ruvo_cfg::Result<RuleJson> read_rule(const nlohmann::json& value);
ruvo_cfg::Result<std::vector<GroupJson>> read_groups(const nlohmann::json& list);
ruvo_cfg::Result<std::vector<RuleJson>> read_rules(const nlohmann::json& list);

// ---- the operations

// The map's AI lists on the date (empty or blank: 1989-05-30) with the
// player's changes, the map's own groups, and its lines with their rules.
ruvo_cfg::Result<nlohmann::json> view(std::string_view map, std::string_view date);

// Replaces the map's user files by the groups that differ from the map's own
// on the date and one rule file per valid rule: {"groups": n, "rules": m}.
ruvo_cfg::Result<nlohmann::json> save(std::string_view map, std::string_view date, const std::vector<GroupJson>& groups,
                                      const std::vector<RuleJson>& rules);

// Removes the map's user files.
ruvo_cfg::Result<void> reset(std::string_view map);

// ---- the vehicle picker

struct AiVehicle {
  std::string file;    // "Vehicles\{folder}\{path within it}"
  std::string name;    // as shown
  std::string folder;  // the folder directly below "Vehicles"
  std::string kind;    // "aircraft", "bus" or "ai"
  friend bool operator==(const AiVehicle&, const AiVehicle&) = default;
};
void to_json(nlohmann::json& out, const AiVehicle& v);

// Folder levels a vehicle folder is searched below itself.
inline constexpr std::size_t kVehicleDepth = 8;

// Appends (path below the vehicle folder with backslashes, real path) for each
// ".bus" and ".rvh" file (any letter case) of `folder`, entries in name order,
// entering subfolders whose name does not begin with "." while `depth` is not 0.
void walk_vehicles(const fs::path& folder, const std::string& prefix, std::size_t depth,
                   std::vector<std::pair<std::string, fs::path>>& pairs);

// Every bus and AI vehicle below "Vehicles" across the roots except rail
// vehicles, sorted by name (Unicode lower case), then file. The list is kept
// for the process and answered again unless `refresh`.
ruvo_cfg::Result<std::vector<AiVehicle>> vehicles(bool refresh);

// The paint names of a vehicle file given as a game path.
ruvo_cfg::Result<std::vector<std::string>> paints(std::string_view file);

// Tests: forget the kept vehicle list.
void forget_vehicles_for_tests();

}  // namespace ruvo_launcher_lib::ai_lists
