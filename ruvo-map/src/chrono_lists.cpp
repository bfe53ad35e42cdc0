// The AI lists that apply with a set of active scenario folders.
#include <fmt/format.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_map/chrono.hpp"

namespace ruvo_map::ailists {

namespace fs = std::filesystem;

namespace {

void warn_lists(const std::string& text) { ruvo_cfg::log::warn("ruvo_map::ailists", text); }

// From the last folder back to the first, then the map folder: updates are
// collected until a full list ends the walk. The full list, when found, is last.
std::vector<fs::path> list_files(const fs::path& map_folder, const std::vector<fs::path>& folders) {
  std::vector<fs::path> collected;
  auto look = [&](const fs::path& dir) {
    fs::path full = ruvo_cfg::resolve_path(dir, "ailists.cfg");
    if (ruvo_cfg::vfs::is_file(full)) {
      collected.push_back(std::move(full));
      return true;
    }
    fs::path update = ruvo_cfg::resolve_path(dir, "ailists_#upd.cfg");
    if (ruvo_cfg::vfs::is_file(update)) collected.push_back(std::move(update));
    return false;
  };
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    if (look(*it)) return collected;
  }
  look(map_folder);
  return collected;
}

AiLists base_lists(const fs::path& map_folder, const fs::path& file) {
  auto base = AiLists::load(file);
  if (base) return std::move(*base);
  // The error's own message is the path, which the warning names already.
  warn_lists(fmt::format("AI lists: {} cannot be read ({}), the map's own list is used", base.error().message,
                         ruvo_cfg::CfgFile::reason(base.error())));
  const fs::path own = ruvo_cfg::resolve_path(map_folder, "ailists.cfg");
  if (ruvo_cfg::paths_equal(own, file)) return {};
  auto own_lists = AiLists::load(own);
  return own_lists ? std::move(*own_lists) : AiLists{};
}

}  // namespace

AiLists ailists_with_chrono_base(const fs::path& map_folder, const std::vector<fs::path>& folders) {
  const std::vector<fs::path> files = list_files(map_folder, folders);
  if (files.empty()) return {};
  AiLists lists = base_lists(map_folder, files.back());
  // The rest in folder order, so that the last folder's update is applied last.
  for (auto it = files.rbegin() + 1; it != files.rend(); ++it) {
    auto update = AiLists::load(*it);
    if (!update) {
      warn_lists(fmt::format("AI lists: the update {} cannot be read ({})", update.error().message,
                             ruvo_cfg::CfgFile::reason(update.error())));
      continue;
    }
    lists.update(*update);
  }
  return lists;
}

AiLists ailists_with_chrono(const fs::path& map_folder, const std::vector<fs::path>& folders) {
  AiLists lists = ailists_with_chrono_base(map_folder, folders);
  lists.update(AiLists::user_edits(map_folder));
  return lists;
}

std::optional<std::string> depot_hof_on(const fs::path& map_folder, std::int32_t date) {
  const AiLists lists = ailists_with_chrono(map_folder, active_chrono_dirs(map_folder, date));
  for (const AiGroup& g : lists.groups) {
    if (g.depot && g.hof) return g.hof;
  }
  for (const AiGroup& g : lists.groups) {
    if (g.hof) return g.hof;
  }
  return std::nullopt;
}

}  // namespace ruvo_map::ailists
