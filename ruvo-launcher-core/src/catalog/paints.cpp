/*
 * Collects the paints a vehicle can wear from the .cti files in its model's texture folders. For
 * each of the model's ctcs, paint_schemes looks up the matching folders in the content roots,
 * settles which file wins for each file name, and feeds the winners to add_paint_lines. PaintIndex
 * joins items of equal name, so settings spread over several files end up in one entry.
 * add_paint_file does the same for a single file on top of schemes that already exist.
 */
#include "ruvo_launcher_lib/catalog/paints.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;

bool has_cti_extension(std::string_view name) {
  // The length is tested first because size() - 4 would wrap around for a shorter name.
  return name.size() >= 4 && ruvo_cfg::equals_ascii_nocase(name.substr(name.size() - 4), ".cti");
}

// The paint scheme files of one texture folder, sorted by path.
std::vector<fs::path> cti_files(const fs::path& folder) {
  std::vector<fs::path> out;
  const auto entries = ruvo_cfg::vfs::list_dir(folder);
  if (!entries) return out;
  for (const auto& e : *entries) {
    // A folder named like one is passed on too: its read fails and skips it.
    if (has_cti_extension(e.name)) out.push_back(folder / e.name);
  }
  // The order of the files decides the order of the paints, so it must not depend on how the
  // folder happens to be listed.
  std::sort(out.begin(), out.end());
  return out;
}

// Paints found so far by their ASCII-lower-cased name, for the scheme being built.
class PaintIndex {
 public:
  explicit PaintIndex(PaintSchemes& into) : into_(into) {
    // Schemes that already hold paints are indexed first, so that a file added later extends those
    // entries instead of repeating them.
    for (std::size_t i = 0; i < into.paint_settings.size(); ++i) {
      by_key_.try_emplace(ruvo_cfg::ascii_lower(into.paint_settings[i].first), i);
    }
  }
  // The settings entry of the paint, made when new.
  std::size_t entry_of(const std::string& name) {
    const std::string key = ruvo_cfg::ascii_lower(name);
    // The size before appending is the position the new entry will have. The first spelling is
    // kept: "Red" followed by "RED" gives one paint called "Red".
    const auto [at, fresh] = by_key_.try_emplace(key, into_.paint_settings.size());
    if (fresh) {
      into_.paint_names.push_back(name);
      into_.paint_settings.emplace_back(name, std::vector<std::pair<std::string, float>>{});
    }
    return at->second;
  }

 private:
  // Borrowed, so the schemes must outlive this index; a paint added to them by another way would
  // be unknown to by_key_.
  PaintSchemes& into_;
  // Holds positions and not pointers, because the entries move when paint_settings grows.
  std::unordered_map<std::string, std::size_t> by_key_;
};

void add_paint_lines(const ruvo_cfg::CfgFile& file, PaintSchemes& into, PaintIndex& paints) {
  ruvo_cfg::CfgReader r(file);
  // The paint that setvar lines belong to. There is none before the first item or after an item
  // without a name, and settings met then are dropped.
  std::optional<std::size_t> current;
  while (auto keyword = r.next_keyword()) {
    if (*keyword == "item") {
      std::string name = r.word();
      current = name.empty() ? std::nullopt : std::optional(paints.entry_of(name));
    } else if (*keyword == "setvar") {
      std::string variable = r.word();
      // Both values are read even if no paint is current, so that the reader moves past them.
      const float value = r.f32();
      if (current && !variable.empty()) into.paint_settings[*current].second.emplace_back(std::move(variable), value);
    }
  }
}

}  // namespace

void add_paint_file(const ruvo_cfg::CfgFile& file, PaintSchemes& into) {
  PaintIndex paints(into);
  add_paint_lines(file, into, paints);
}

PaintSchemes paint_schemes(const ruvo_vehicle::Vehicle& vehicle, const ruvo_model::Model& model) {
  PaintSchemes out;
  PaintIndex paints(out);
  const fs::path holder = vehicle.path.parent_path();
  for (const ruvo_model::Ctc& ctc : model.ctcs) {
    const fs::path resolved = ruvo_cfg::resolve_path(holder, ctc.folder);
    std::vector<fs::path> candidates = ruvo_cfg::mirrored_dirs(resolved);
    const bool listed = std::any_of(candidates.begin(), candidates.end(),
                                    [&](const fs::path& c) { return ruvo_cfg::paths_equal(c, resolved); });
    // The resolved folder goes last when the roots do not already include it, so files in the
    // mirrored folders hide its files.
    if (!listed) candidates.push_back(resolved);
    // A paint scheme file of an earlier root hides one of the same name in a later root.
    std::unordered_set<std::string> taken;
    std::vector<fs::path> files;
    for (const fs::path& folder : candidates) {
      // Noted even if it cannot be listed or holds no paint scheme, since one may be added there
      // later.
      out.texture_folders.push_back(folder);
      for (fs::path& f : cti_files(folder)) {
        if (taken.insert(ruvo_cfg::ascii_lower(f.filename().native())).second) files.push_back(std::move(f));
      }
    }
    for (fs::path& f : files) {
      if (auto file = ruvo_cfg::CfgFile::read(f)) add_paint_lines(*file, out, paints);
      // The path is recorded even when reading it failed, and is moved only after the read has
      // used it.
      out.paint_files.push_back(std::move(f));
    }
  }
  // Several ctcs can name one folder; sorting puts the repeats side by side, where unique can drop
  // them.
  std::sort(out.texture_folders.begin(), out.texture_folders.end());
  out.texture_folders.erase(std::unique(out.texture_folders.begin(), out.texture_folders.end()),
                            out.texture_folders.end());
  return out;
}

PaintSchemes paint_schemes(const ruvo_vehicle::Vehicle& vehicle) {
  if (!vehicle.model) return {};
  // The model is named relative to the vehicle file's folder. Without a model, or with one that
  // fails to load, the schemes are empty.
  auto model = ruvo_model::Model::load(ruvo_cfg::resolve_path(vehicle.path.parent_path(), *vehicle.model));
  if (!model) return {};
  return paint_schemes(vehicle, *model);
}

}  // namespace ruvo_launcher_lib
