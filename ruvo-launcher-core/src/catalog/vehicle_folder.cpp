/*
 * Turns one vehicle folder, merged from several roots, into a record for each vehicle it offers,
 * along with the paths whose change makes those records stale. vehicle_folder::walk lists the
 * files of each root's folder; read_vehicle_folder merges them by relative name, gathers HOF names
 * by subfolder, and then fills one record per offered vehicle that has its model. FolderModels
 * lives for one such call and shares models and paints between vehicles. The dependencies grow
 * along the way and finally lose whatever the folder's own stamp already follows.
 */
#include "ruvo_launcher_lib/catalog/vehicle_folder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/catalog/dsc.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_vehicle/hof.hpp"
#include "ruvo_vehicle/vehicle.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;
using ruvo_vehicle::Vehicle;

constexpr std::string_view kCatalogTarget = "ruvo_launcher_lib::catalog";

// Device and inode name a folder however it is reached, so walk can recognise one it is already
// inside, even through a symbolic link.
std::optional<std::pair<std::uint64_t, std::uint64_t>> folder_identity(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return std::pair<std::uint64_t, std::uint64_t>(st.st_dev, st.st_ino);
}

std::string_view extension_of(std::string_view name) {
  // Only the last dot counts: "a.b.BUS" has the extension "BUS" and, in stem_of, the stem "a.b". A
  // name without a dot has an empty extension.
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string_view stem_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool is_vehicle_file(const fs::path& p) {
  // Kept in a variable because the extension is a view into it.
  const fs::path name = p.filename();
  const std::string_view ext = extension_of(name.native());
  return ruvo_cfg::equals_ascii_nocase(ext, "bus") || ruvo_cfg::equals_ascii_nocase(ext, "rvh");
}

bool is_hof_file(const fs::path& p) {
  const fs::path name = p.filename();
  return ruvo_cfg::equals_ascii_nocase(extension_of(name.native()), "hof");
}

// The folder part of a relative name, in ASCII lower case: "Solo/Bus1.bus" gives "solo", and a
// file at the top or an unknown one gives the empty key. HOF names are stored and looked up by
// this same key.
std::string subfolder_key(const std::string* relative) {
  if (relative == nullptr) return {};
  const std::size_t slash = relative->rfind('/');
  return slash == std::string::npos ? std::string() : ruvo_cfg::ascii_lower(std::string_view(*relative).substr(0, slash));
}

std::vector<std::string> transport_words(ruvo_cfg::ModeSet modes) {
  // The position is the bit number, as in the modes: bits 6 (binary 110) give "tram" and
  // "railway".
  static constexpr const char* kWords[] = {"bus", "tram", "railway", "metro", "trolleybus"};
  std::vector<std::string> out;
  for (unsigned i = 0; i < 5; ++i) {
    if ((modes.bits >> i) & 1U) out.emplace_back(kWords[i]);
  }
  return out;
}

// The packs whose parts the model's ".." lines name but no root holds. Each
// distinct line is resolved once, so a model of a million equal lines costs one.
std::vector<std::string> missing_packs_of(const fs::path& model_path, const ruvo_cfg::Lines& lines) {
  std::vector<std::string> packs;
  const fs::path model_folder = model_path.has_parent_path() ? model_path.parent_path() : fs::path(".");
  // Holds views into the lines, which must outlive it.
  std::unordered_set<std::string_view> done;
  for (std::string_view raw : lines) {
    const std::string_view line = ruvo_cfg::trim(raw);
    if (!line.starts_with("..") || !done.insert(line).second) continue;
    bool present = false;
    fs::path base = model_folder;
    // A part is looked for from the model's folder and then from the two folders above it. For a
    // model in Vehicles/A/model, the line "../B/x" is tried as Vehicles/A/B/x, Vehicles/B/x and
    // B/x.
    for (int level = 0; level < 3 && !present; ++level) {
      if (level > 0) {
        // A root folder is its own parent, so climbing ends there.
        if (!base.has_parent_path() || base.parent_path() == base) break;
        base = base.parent_path();
      }
      present = ruvo_cfg::vfs::is_file(ruvo_cfg::resolve_path(base, line));
    }
    if (present) continue;
    // The pack is worked out from the model's own folder, whichever levels were tried, and is
    // listed once, in the order of first mention.
    auto pack = ruvo_cfg::missing_vehicle_pack(ruvo_cfg::resolve_path(model_folder, line));
    if (pack && std::find(packs.begin(), packs.end(), *pack) == packs.end()) packs.push_back(std::move(*pack));
  }
  return packs;
}

// Whether the scan's stamp of the folder already follows the path: a folder
// directory, one of its direct subfolders, or an entry of either (by name,
// time and size). Only what lies elsewhere needs to be a dependency.
bool stamped(const fs::path& p, std::span<const fs::path> folder_dirs) {
  const auto is_dir = [&](const fs::path& q) {
    return std::any_of(folder_dirs.begin(), folder_dirs.end(), [&](const fs::path& f) { return q == f; });
  };
  const fs::path parent = p.parent_path();
  // The third test covers entries of a direct subfolder. With the folder Vehicles/A,
  // Vehicles/A/model/x is followed by the stamp, but Vehicles/A/model/hi/x is not and has to stay
  // a dependency.
  return is_dir(p) || is_dir(parent) || is_dir(parent.parent_path());
}

// One model file as the folder's vehicles need it: read once, parsed once.
struct ModelRead {
  std::optional<ruvo_model::Model> model;  // none when it could not be read
  std::vector<std::string> missing_packs;
};

// Caches for the vehicles of one folder. The references handed out stay valid while more entries
// are added, because unordered_map does not move its elements.
class FolderModels {
 public:
  const ModelRead& of(const fs::path& model_path) {
    auto [it, fresh] = models_.try_emplace(ruvo_cfg::path_key_text(model_path));
    // A failed read leaves the entry in place without a model, so it is not tried again for the
    // next vehicle.
    if (fresh) {
      if (auto bytes = ruvo_cfg::vfs::read(model_path)) {
        const auto file = ruvo_cfg::CfgFile::from_bytes(model_path, *bytes);
        it->second.model = ruvo_model::Model::parse(file);
        it->second.missing_packs = missing_packs_of(model_path, file.lines);
      }
    }
    return it->second;
  }
  // Vehicles of one subfolder naming one model have the same paints.
  const PaintSchemes& paints(const Vehicle& v, const fs::path& model_path, const ModelRead& read) {
    // Texture folders are resolved from the vehicle's folder, so that folder belongs in the key
    // beside the model. A zero byte cannot occur in a path and keeps the two parts apart.
    std::string key = ruvo_cfg::path_key_text(v.path.parent_path());
    key += '\0';
    key += ruvo_cfg::path_key_text(model_path);
    auto [it, fresh] = paints_.try_emplace(std::move(key));
    if (fresh && read.model) it->second = paint_schemes(v, *read.model);
    return it->second;
  }

 private:
  std::unordered_map<std::string, ModelRead> models_;
  std::unordered_map<std::string, PaintSchemes> paints_;
};

}  // namespace

// Appends the files below the directory depth first, each with its relative name and its path on
// disk. depth is the number of levels that may still be entered: at 0 the directory is listed but
// none of its subfolders. The budget is shared by all calls for a folder, so its limit covers the
// roots together.
void vehicle_folder::walk(const fs::path& directory, const std::string& prefix, std::size_t depth,
                          std::vector<std::pair<std::string, fs::path>>& out, WalkBudget& budget) {
  if (budget.cut) return;
  auto entries = ruvo_cfg::vfs::list_dir(directory);
  if (!entries) return;
  // A fixed order makes the result repeatable where it matters: which entries fall behind the
  // limit, and which of two names differing only in case comes first.
  std::sort(entries->begin(), entries->end(),
            [](const ruvo_cfg::vfs::DirEntry& a, const ruvo_cfg::vfs::DirEntry& b) { return a.name < b.name; });
  // Only folders that could be listed are noted; they later become dependencies.
  budget.listed.push_back(directory);
  const auto here = folder_identity(directory);
  if (here) budget.on_path.push_back(*here);
  for (const auto& e : *entries) {
    // Tested before counting, so exactly kMaxEntries entries are taken and the next one sets cut.
    if (budget.entries >= kMaxEntries) {
      budget.cut = true;
      break;
    }
    ++budget.entries;
    // The relative name is made valid UTF-8 for showing and comparing, while the path keeps the
    // raw bytes needed to open the file.
    const std::string name = detail::lossy_utf8(e.name);
    std::string relative = prefix.empty() ? name : fmt::format("{}/{}", prefix, name);
    const fs::path path = directory / e.name;
    if (!e.is_dir) {
      out.emplace_back(std::move(relative), path);
      continue;
    }
    // Folders starting with a dot are not entered, though files starting with one are still
    // listed.
    if (depth == 0 || e.name.starts_with('.')) continue;
    const auto id = folder_identity(path);
    // Compared only with the folders currently being walked: a link back to one of them would
    // loop, but a folder reached twice side by side is read both times.
    if (id && std::find(budget.on_path.begin(), budget.on_path.end(), *id) != budget.on_path.end()) continue;
    walk(path, relative, depth - 1, out, budget);
    if (budget.cut) break;
  }
  // Undoes the push above. The loop is left by break and not by return, so that this still runs.
  if (here) budget.on_path.pop_back();
}

std::pair<std::vector<VehicleInfo>, std::vector<fs::path>> read_vehicle_folder(
    std::string_view folder_name, std::span<const fs::path> folder_dirs, std::string_view language) {
  // Asks for the content folder on each call; a caller that reads many folders can pass it to the
  // longer overload.
  return read_vehicle_folder(folder_name, folder_dirs, language, content_dir());
}

std::pair<std::vector<VehicleInfo>, std::vector<fs::path>> read_vehicle_folder(
    std::string_view folder_name, std::span<const fs::path> folder_dirs, std::string_view language,
    const std::optional<fs::path>& content) {
  // The merged folder: of equal relative names (ASCII case ignored) the first root's.
  std::vector<fs::path> files;
  // From the path on disk to the relative name in its original case.
  std::unordered_map<std::string, std::string> relative_of;
  // Every file read and folder listed: a change to any of them means a new record.
  std::vector<fs::path> deps;
  {
    std::vector<std::pair<std::string, fs::path>> found;
    vehicle_folder::WalkBudget budget;
    // The order of folder_dirs is the order of precedence: found keeps it, and the merge below
    // lets the first of equal names win.
    for (const fs::path& dir : folder_dirs) vehicle_folder::walk(dir, "", vehicle_folder::kDepth, found, budget);
    if (budget.cut) {
      ruvo_cfg::log::warn(kCatalogTarget, fmt::format("vehicles: Vehicles/{} holds more than 100,000 entries - the "
                                                      "rest is not read",
                                                      folder_name));
    }
    deps = std::move(budget.listed);
    std::unordered_set<std::string> seen;
    for (auto& [relative, path] : found) {
      if (!seen.insert(ruvo_cfg::ascii_lower(relative)).second) continue;
      relative_of.emplace(path.native(), std::move(relative));
      files.push_back(std::move(path));
    }
  }
  // Without a vehicle file there is nothing to load, so the folder gives no records, only
  // dependencies.
  if (std::none_of(files.begin(), files.end(), is_vehicle_file)) {
    ruvo_cfg::log::warn(kCatalogTarget,
                        fmt::format("vehicles: Vehicles/{} has no .bus file (a repaint or textures for a bus that is "
                                    "not installed?) - not listed",
                                    folder_name));
    // A bus added deeper down than the stamp looks is still seen.
    std::erase_if(deps, [&](const fs::path& d) { return stamped(d, folder_dirs); });
    return {{}, std::move(deps)};
  }
  // Works only for paths spelled exactly as in files; others give null, for which the callers
  // below have a fallback.
  const auto relative = [&](const fs::path& p) -> const std::string* {
    const auto it = relative_of.find(p.native());
    return it == relative_of.end() ? nullptr : &it->second;
  };

  std::unordered_map<std::string, std::vector<std::string>> hof_table;
  for (const fs::path& f : files) {
    if (is_vehicle_file(f)) deps.push_back(f);  // each one is loaded to see what the folder offers
    if (!is_hof_file(f)) continue;
    deps.push_back(f);
    // The file is a dependency even if its name cannot be read, since a corrected one would then
    // count.
    const ruvo_vehicle::hof::Name name = ruvo_vehicle::hof::Hof::read_name(f);
    if (name) hof_table[subfolder_key(relative(f))].emplace_back(ruvo_cfg::trim(*name));
  }

  std::vector<VehicleInfo> records;
  FolderModels models;
  for (auto& [path, v] : ruvo_vehicle::offered_vehicles(files)) {
    const std::string file_name = detail::path_text(path.filename());
    std::optional<fs::path> model_path;
    if (v.model) model_path = ruvo_cfg::resolve_path(path.parent_path(), *v.model);
    // A vehicle that names no model, or one that is not there, is left out with a warning; the
    // others of the folder go on.
    if (!model_path || !ruvo_cfg::vfs::is_file(*model_path)) {
      ruvo_cfg::log::warn(kCatalogTarget, fmt::format("vehicles: {} - its model {} is missing, not listed",
                                                      detail::path_text(path),
                                                      model_path ? detail::path_text(*model_path) : "(none)"));
      continue;
    }
    const ModelRead& model = models.of(*model_path);
    const PaintSchemes& paints = models.paints(v, *model_path, model);
    deps.push_back(*model_path);

    VehicleInfo info;
    const std::string* rel = relative(path);
    info.file = fmt::format("Vehicles/{}/{}", folder_name, rel ? *rel : file_name);
    const std::string key = subfolder_key(rel);
    // HOFs beside the vehicle replace those at the top of the folder and are not added to them.
    // Levels between are not asked: a vehicle in "a/b" falls back to the top, not to "a".
    if (auto own = hof_table.find(key); own != hof_table.end()) {
      info.hofs = own->second;
    } else if (auto top = hof_table.find(std::string()); top != hof_table.end()) {
      info.hofs = top->second;
    }
    info.manufacturer = std::string(ruvo_cfg::trim(v.manufacturer));
    info.type_name = std::string(ruvo_cfg::trim(v.type_name));
    info.default_paint = std::string(ruvo_cfg::trim(v.default_paint));
    // The outer trim removes the blank left when one half is missing. With both missing, the
    // file's stem stands in: "Solo_12.BUS" gives "solo_12".
    info.name = std::string(ruvo_cfg::trim(fmt::format("{} {}", info.manufacturer, info.type_name)));
    if (info.name.empty()) info.name = ruvo_cfg::ascii_lower(stem_of(file_name));
    info.paints = paints.paint_names;
    info.variables = vehicle_variables(paints.paint_settings);
    // The folders are needed beside the files, because a new paint scheme file changes none of the
    // existing ones.
    deps.insert(deps.end(), paints.texture_folders.begin(), paints.texture_folders.end());
    deps.insert(deps.end(), paints.paint_files.begin(), paints.paint_files.end());
    // Every candidate, so that a description added later is seen too.
    for (fs::path& candidate : dsc_candidates(path, language)) deps.push_back(std::move(candidate));
    const std::optional<Dsc> dsc = find_dsc(path, language);
    // A description file wins over the vehicle's own text, unless its description is empty.
    info.description =
        dsc && !dsc->description.empty() ? dsc->description : std::string(ruvo_cfg::trim(v.description));
    // Worked out once per model, but warned about for each vehicle that uses it.
    info.missing_packs = model.missing_packs;
    if (!info.missing_packs.empty()) {
      ruvo_cfg::log::warn(kCatalogTarget,
                          fmt::format("vehicles: {} borrows parts from packs that are not installed: {}",
                                      detail::path_text(path), fmt::join(info.missing_packs, ", ")));
    }
    info.installed = content && detail::starts_with_components(path, *content);
    if (const auto numbers = v.numbers_with_plates()) info.numbers = *numbers;
    for (fs::path& list : v.number_files()) deps.push_back(std::move(list));
    info.transport = transport_words(v.transport_modes());
    info.folder = std::string(folder_name);
    records.push_back(std::move(info));
  }

  // Vehicles that share a model or textures add the same paths again; sorted, the repeats are
  // neighbours and unique can drop them.
  std::sort(deps.begin(), deps.end());
  deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
  // What the stamp already follows is removed last, so the code above can add paths without asking
  // where they lie.
  std::erase_if(deps, [&](const fs::path& d) { return stamped(d, folder_dirs); });
  return {std::move(records), std::move(deps)};
}

}  // namespace ruvo_launcher_lib
