// What the launcher itself keeps in the game folders of its content folder,
// beside the mods: the controls (key bindings, the controllers' file, the
// controls profiles and their index), the driver profiles, the quick save, the
// plugins' data folders with their settings and the plugins' saves, and inside
// a map's folder the AI-lists editor's user lists and rule files, the
// timetable editor's marked copies and the saves. The Mods page never offers
// such content as a mod: it is no found entry, it is never adopted, and
// switching off or deleting a record leaves it where it is.
#pragma once

#include <filesystem>
#include <string_view>

namespace ruvo_launcher_lib::own_files {

namespace fs = std::filesystem;

// The timetable editor's marks, a format shared by its writers, its reset and
// the test below: a TTData folder holding `kTimetableCopy` is the editor's
// copy; `kTimetableStaging` is a copy being made; a folder holding
// `kChronoCfgCopy` has a Chrono.cfg the editor copied beside its TTData copy.
inline constexpr std::string_view kTimetableCopy = ".kelvara-ttdata-copy";
inline constexpr std::string_view kTimetableCopyText =
    "TTData copied by the Kelvara launcher's timetable editor; its reset deletes this folder\n";
inline constexpr std::string_view kTimetableStaging = "TTData.kelvara-partial";
inline constexpr std::string_view kChronoCfgCopy = ".kelvara-chrono-cfg-copy";

// Whether the entry at `base`/`rel` ("{top folder}/{name}" or a path below
// one, "/" between the names; `base` is the content folder or a switched-off
// mod's folder) is the launcher's own: by its name (the controls, driver
// profiles, the quick save, plugin data and saves), or a folder holding at
// least one file and only files the launcher or the game keeps for the player
// (a map folder's editor files, copies and saves). A folder that cannot be
// read whole, a link and a missing entry are not.
bool launcher_own(const fs::path& base, std::string_view rel);

// What the Mods page never lists as found: the launcher's own, or a folder
// without any file in it (an editor's reset leaves empty folders behind).
bool not_a_mod(const fs::path& base, std::string_view rel);

}  // namespace ruvo_launcher_lib::own_files
