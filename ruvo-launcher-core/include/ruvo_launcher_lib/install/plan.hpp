// Where every file of a mod goes in the content folder. A mod comes laid out
// in many ways (a bare bus folder, the game's own layout, either wrapped in up
// to four folders, a map, loose files of one kind, paints for a bus); the plan
// finds the shallowest level at which something is recognised and maps it,
// keeps paints for buses that are not installed aside, never lets a plugin
// become active, and reports what it leaves out. It reads nothing but through
// `Installed::vehicle`, writes nothing and cannot fail.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruvo_launcher_lib/install/installed.hpp"
#include "ruvo_launcher_lib/install/source.hpp"

namespace ruvo_launcher_lib::install {

// The content folder's top folders, in their canonical spelling and order.
inline constexpr std::array<std::string_view, 19> TOP_FOLDERS = {
    "Vehicles", "HOFs",    "maps",          "Sceneryobjects", "Splines", "Texture", "Fonts",
    "Plugins",  "TicketPacks", "Drivers",   "Weather",        "Announcements", "Humans", "Money",
    "Scripts",  "Trains",  "Situations",    "Inputs",         "Sounds"};

// The top folder whose name equals `name` in any ASCII letter case, in its
// canonical spelling; none when no name matches.
std::optional<std::string_view> content_folder_of(std::string_view name);

// One planned move: the content of `source` (a folder of the mod, "" for its
// top) goes to `target` (relative to the content folder).
struct Mapping {
  std::string source;
  std::string target;
  std::string label;  // for the report: "vehicle", "map", "Sceneryobjects folder", ...
  // (entry index, path relative to `source`) of every file below `source`;
  // the paths are views into the listing's names, like the indices only
  // meaningful beside that listing.
  std::vector<std::pair<std::size_t, std::string_view>> files;
  std::uint64_t bytes = 0;  // their sizes added, stopping at 2^64 - 1
  bool waiting = false;     // paints for a bus that is not installed: kept aside in Mods/waiting
};

struct Plan {
  std::vector<Mapping> mappings;      // in the order they were made
  std::vector<std::string> notes;     // report lines about files left out
  std::vector<std::string> warnings;  // in the player's language

  // The mappings' bytes added, stopping at 2^64 - 1.
  [[nodiscard]] std::uint64_t bytes() const;
};

// The folder tree of a listing; names compared exactly, byte-wise ordered.
// The names point into the listing's entries.
struct Node {
  std::vector<std::pair<std::string_view, std::size_t>> files;  // (file name, entry index) in entry order
  std::map<std::string_view, Node, std::less<>> dirs;
};

// The plan of a listing (files referred to by their position in `entries`),
// for the mod called `mod_name`. It points into `entries`, which must outlive it.
Plan plan(const std::vector<Entry>& entries, std::string_view mod_name, const Installed& installed);

// True when the text after the name's last "." equals one of `exts` in any
// ASCII letter case (".bus" has the extension "bus"; "bus" has none).
bool has_ext(std::string_view file_name, std::initializer_list<std::string_view> exts);

// `name` below `prefix`: "prefix/name", or `name` when the prefix is empty.
std::string join(std::string_view prefix, std::string_view name);

// Every file of the node's subtree, the node's own files first and then its
// folders in name order, depth first: (entry index, its name with `prefix`
// and the "/" after it taken off, a view into the entry), and their sizes
// added (saturating).
std::pair<std::vector<std::pair<std::size_t, std::string_view>>, std::uint64_t> collect(const Node& node,
                                                                                    std::string_view prefix,
                                                                                    const std::vector<Entry>& entries);

}  // namespace ruvo_launcher_lib::install
