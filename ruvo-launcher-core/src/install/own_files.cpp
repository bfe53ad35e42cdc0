// The launcher's own files among the mods of the content folder, told by the
// names its writers use: the controls, the profile editor, the saves, the
// plugins' data, and the AI-lists and timetable editors at a map's place.
#include "ruvo_launcher_lib/install/own_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/player/ai_lists.hpp"
#include "ruvo_launcher_lib/player/input_profiles.hpp"

namespace ruvo_launcher_lib::own_files {

namespace {

namespace ai = ruvo_launcher_lib::ai_lists;
namespace controls = ruvo_launcher_lib::input_profiles;

// As deep as the map-usage analysis walks; a deeper folder is not judged.
constexpr int kDeepest = 16;

// What a folder holds, as far as the Mods page is concerned.
enum class Holds { Nothing, OnlyOwn, Other };

bool same(std::string_view a, std::string_view b) { return ruvo_cfg::equals_ascii_nocase(a, b); }
bool begins(std::string_view s, std::string_view head) { return s.size() >= head.size() && same(s.substr(0, head.size()), head); }
bool ends(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && same(s.substr(s.size() - tail.size()), tail);
}

bool entry(const fs::path& p, struct stat& st) { return ::lstat(p.c_str(), &st) == 0; }
bool here(const fs::path& p) {
  struct stat st {};
  return entry(p, st);
}

// Directly in a top folder: own by its name, and so is everything in it.
bool own_by_name(std::string_view top, std::string_view name, const struct stat& st) {
  const bool folder = S_ISDIR(st.st_mode);
  const bool file = S_ISREG(st.st_mode);
  if (same(top, "Inputs")) {
    // The live files with their short-lived copies ("keyboard.cfg.tmp",
    // ".bak", ".previous"), the profiles' index and the profiles.
    if (folder) return same(name, controls::kProfilesFolder);
    return file && (begins(name, controls::kKeyboard) || begins(name, controls::kController) ||
                    begins(name, controls::kIndexFile));
  }
  if (same(top, "Drivers")) return file && ends(name, ".rdr");  // the driver profiles
  if (same(top, "Situations")) return (file || folder) && begins(name, "quicksave.rsn");  // with its ".scripttex"
  if (same(top, "Plugins")) {
    // A plugin's data folder (its settings, its saved data) and a plugin's save.
    if (folder) return same(name, "data") || ends(name, ".data");
    return file && ends(name, ".save.lua");
  }
  return false;
}

// Below a map's folder (`below`: the names from there down, this folder's last).
bool own_map_folder(const std::vector<std::string>& below, const fs::path& at) {
  if (below.size() == 1) {
    const std::string& name = below.front();
    if (same(name, "Saves") || begins(name, "laststn.rsn") || name == kTimetableStaging) return true;
  }
  return here(at / kTimetableCopy);
}

// `chrono_copy`: the folder holds the mark of a Chrono.cfg the editor copied.
bool own_map_file(const std::vector<std::string>& below, bool chrono_copy) {
  const std::string& name = below.back();
  if (name == kChronoCfgCopy || (chrono_copy && name == "Chrono.cfg")) return true;
  if (below.size() == 1) {
    // The user lists, also as the temporary its save renames.
    return name == ai::kUserLists || name == fs::path(ai::kUserLists).replace_extension("tmp").native() ||
           begins(name, "laststn.rsn");
  }
  return below.size() == 2 && same(below.front(), ai::kRulesFolder) && begins(name, ai::kRuleMark);
}

Holds walk(const fs::path& folder, std::vector<std::string>& below, bool map, int depth) {
  if (depth > kDeepest) return Holds::Other;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return Holds::Other;
  const bool chrono_copy = map && here(folder / kChronoCfgCopy);
  Holds holds = Holds::Nothing;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return Holds::Other;
    const fs::path& path = it->path();
    struct stat st {};
    if (!entry(path, st)) return Holds::Other;
    below.push_back(path.filename().native());
    Holds found = Holds::Other;
    if (S_ISDIR(st.st_mode)) {
      found = map && own_map_folder(below, path) ? Holds::OnlyOwn : walk(path, below, map, depth + 1);
    } else if (S_ISREG(st.st_mode) && map && own_map_file(below, chrono_copy)) {
      found = Holds::OnlyOwn;
    }
    below.pop_back();
    if (found == Holds::Other) return Holds::Other;
    if (found == Holds::OnlyOwn) holds = Holds::OnlyOwn;
  }
  return ec ? Holds::Other : holds;
}

Holds judge(const fs::path& base, std::string_view rel) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= rel.size();) {
    const std::size_t slash = std::min(rel.find('/', start), rel.size());
    const std::string_view part = rel.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = slash + 1;
  }
  if (parts.size() < 2) return Holds::Other;
  struct stat st {};
  if (!entry(base / parts[0] / parts[1], st)) return Holds::Other;
  if (own_by_name(parts[0], parts[1], st)) return Holds::OnlyOwn;
  const fs::path at = base / std::string(rel);
  if (parts.size() > 2 && !entry(at, st)) return Holds::Other;
  const bool map = same(parts[0], "maps");
  std::vector<std::string> below(parts.begin() + 2, parts.end());
  if (map && !below.empty()) {
    if (S_ISDIR(st.st_mode) && own_map_folder(below, at)) return Holds::OnlyOwn;
    if (S_ISREG(st.st_mode) && own_map_file(below, here(at.parent_path() / kChronoCfgCopy))) return Holds::OnlyOwn;
  }
  if (!S_ISDIR(st.st_mode)) return Holds::Other;
  return walk(at, below, map, 0);
}

}  // namespace

bool launcher_own(const fs::path& base, std::string_view rel) { return judge(base, rel) == Holds::OnlyOwn; }

bool not_a_mod(const fs::path& base, std::string_view rel) { return judge(base, rel) != Holds::Other; }

}  // namespace ruvo_launcher_lib::own_files
