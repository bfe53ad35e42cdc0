// Saved situations: the engine's save files (".rsn") of the chosen map, listed
// for the drive page: the map's last situation, its save slots and the global
// quicksave when it was saved on this map. The launcher never creates one; it
// deletes them and rewrites a slot to carry a name the player chose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::situations {

struct SavedSituation {
  std::filesystem::path file;  // its full path on this machine
  std::string name;            // "Last situation", "Quicksave" or the slot's own name
  std::uint64_t saved = 0;     // modification time, seconds since 1970; 0 unknown
  bool slot = false;           // only slots can be renamed

  friend bool operator==(const SavedSituation&, const SavedSituation&) = default;
};

// {file, name, saved, slot}.
void to_json(nlohmann::json& out, const SavedSituation& situation);

// The map's situations: the last situation first, then the slots of every base
// folder and the quicksave, newest first. Never fails: what cannot be read is
// left out or named after its file; an entry whose path is not UTF-8 is left
// out (and logged once), as is everything of a map argument that is absolute
// or climbs with "..".
std::vector<SavedSituation> saved_situations(std::string_view map);

// The entry of `saved_situations` that is this file (compared component by
// component), none for a map argument that is absolute or holds "..".
std::optional<SavedSituation> listed(std::string_view map, const std::filesystem::path& file);

// Deletes a listed situation and the ".scripttex" folder beside it; false when
// the file is not one of the map's situations (nothing is touched).
ruvo_cfg::Result<bool> delete_situation(std::string_view map, const std::filesystem::path& file);

// Gives a listed slot the name, marked as the player's choice; the file keeps
// its modification time. False for an empty name, one with a control
// character, or a file that is not one of the map's slots.
ruvo_cfg::Result<bool> rename_situation(std::string_view map, const std::filesystem::path& file,
                                        std::string_view name);

// "laststn.rsn" of the map folder under the content folder, else under the
// game folder; none without a map folder.
std::optional<std::filesystem::path> last_situation(std::string_view map);

// The file's modification time in whole seconds since 1970; 0 when it cannot
// be read or lies before 1970.
std::uint64_t modified_secs(const std::filesystem::path& path);

// The slots of one "Saves" folder, newest first, same-second ones by name descending.
std::vector<SavedSituation> save_slots(const std::filesystem::path& saves);

// The line after the first "[map]" line of a situation's text, trimmed.
std::optional<std::string> situation_map(std::string_view text);

// A map reference in comparable form: trimmed, "/" for "\", ASCII small
// letters, from the last "maps/" on.
std::string same_map(std::string_view map);

}  // namespace ruvo_launcher_lib::situations
