// A map's AI lists (ailists.cfg, its update ailists_#upd.cfg and the player's
// edits ailists_#user.cfg): weighted vehicle groups and depot groups with their
// fleet vehicles. Read with the legacy blocks; written group by group in the
// current form only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_map::ailists {

struct AiVehicleEntry {
  std::string file;  // a game path to a ".bus" or ".rvh" file, as written
  float weight = 1;  // relative frequency within the group
  std::optional<std::string> number;
  std::optional<std::string> extra;

  friend bool operator==(const AiVehicleEntry&, const AiVehicleEntry&) = default;
};

// One fleet vehicle; `from` and `to` are date codes, both days in service.
struct DepotEntry {
  std::string number;        // trimmed
  std::string registration;  // as written
  std::string paint;         // as written
  std::optional<std::int32_t> from;
  std::optional<std::int32_t> to;

  // Up to five TAB-separated fields: number, registration, paint, from, to.
  static DepotEntry parse(std::string_view line);
  // Nothing but white space in the texts and no dates: written, it would be a
  // blank line, which reading skips.
  bool is_empty() const;

  friend bool operator==(const DepotEntry&, const DepotEntry&) = default;
};

struct AiTypGroup {
  std::string file;  // the vehicle file
  std::vector<DepotEntry> entries;

  friend bool operator==(const AiTypGroup&, const AiTypGroup&) = default;
};

struct AiGroup {
  std::string name;  // trailing white space removed on reading
  bool depot = false;
  std::optional<std::string> hof;  // a depot group always has one, possibly empty
  std::vector<AiVehicleEntry> vehicles;  // plain groups
  std::vector<AiTypGroup> typgroups;     // depot groups

  // The group in the file's syntax with CRLF line ends. CR, LF and TAB inside a
  // text become blanks; depot entries that would be blank lines are left out.
  std::string to_cfg() const;

  friend bool operator==(const AiGroup&, const AiGroup&) = default;
};

struct AiLists {
  std::vector<AiGroup> groups;
  std::size_t default_group = 0;

  // Fails only when the file cannot be read; the error names the path.
  static ruvo_cfg::Result<AiLists> load(const std::filesystem::path& path);
  static AiLists parse(const ruvo_cfg::CfgFile& file);

  // Each group of `other` replaces the first group of the same kind whose
  // trimmed name is the same in any ASCII case, or is appended. The default
  // group stays.
  void update(const AiLists& other);

  // The player's edits for a map folder: the first "ailists_#user.cfg" among
  // the folder's places in the content roots; empty lists when there is none
  // or it cannot be read (then with a warning).
  static AiLists user_edits(const std::filesystem::path& map_folder);

  friend bool operator==(const AiLists&, const AiLists&) = default;
};

}  // namespace ruvo_map::ailists
