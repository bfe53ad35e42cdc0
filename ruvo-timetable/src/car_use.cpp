/*
 * Reads the "rcu" rule files of a map's car_use folder into `CarUse` records. A folder load
 * gathers the paths of all mirrored folders, keeps one path per lower-cased file name, orders them
 * by that name and passes each through `load` to `parse`. Parsing starts from a default record and
 * lets each known keyword pull its value lines from one shared reader, so the reads in a branch
 * must stay in the file's line order. A file that cannot be read costs a warning and its own
 * record, never the rest of the folder.
 */
#include "ruvo_timetable/car_use.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "file_names.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_timetable {

namespace fs = std::filesystem;
using ruvo_cfg::CfgFile;
using ruvo_cfg::CfgReader;

namespace {

// The lines trimmed at both ends, blank ones dropped.
std::vector<std::string> type_names(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    const std::string_view name = ruvo_cfg::trim(line);
    if (!name.empty()) out.emplace_back(name);
  }
  return out;
}

std::string lowered_file_name(const fs::path& path) { return ruvo_cfg::ascii_lower(detail::file_name(path.native())); }

}  // namespace

CarUse CarUse::parse(const CfgFile& file) {
  CarUse rule;
  CfgReader r(file);
  while (const auto keyword = r.next_keyword()) {
    const std::string& k = *keyword;
    if (k == "line") {
      rule.line = r.str();
    } else if (k == "valid") {
      // Two value lines, in file order. A repeated keyword replaces the pair, while `type_tour`
      // and `number_tour` entries add up.
      const std::int32_t first = r.i32();
      rule.valid = {first, r.i32()};
    } else if (k == "onlytypes") {
      // Only a line that is exactly "[end]" closes the list; any other line,
      // keyword lines among them, is a type.
      rule.onlytypes = type_names(r.until("[end]"));
    } else if (k == "type_tour") {
      rule.type_tour.push_back(r.str());
    } else if (k == "number_tour") {
      for (const std::string& line : r.rest_of_block()) {
        // Only the first tab splits, so "12<tab>A<tab>B" gives "12" and "A<tab>B"; a line without
        // a tab is passed over.
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string_view text = line;
        rule.number_tour.emplace_back(ruvo_cfg::trim(text.substr(0, tab)), ruvo_cfg::trim(text.substr(tab + 1)));
      }
    } else if (k == "types_prefered") {
      // The factor's line has to be read before the rest of the block is taken as types. A second
      // block replaces factor and list together.
      TypesPrefered preferred;
      preferred.factor = r.f32();
      preferred.types = type_names(r.rest_of_block());
      rule.types_prefered = std::move(preferred);
    }
  }
  return rule;
}

ruvo_cfg::Result<CarUse> CarUse::load(const fs::path& path) {
  ruvo_cfg::Result<CfgFile> file = CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(std::move(file.error()));
  return parse(*file);
}

std::vector<CarUse> CarUse::load_dir(const fs::path& map_folder) {
  const fs::path folder = ruvo_cfg::resolve_path(map_folder, "car_use");
  std::vector<fs::path> kept;
  std::set<std::string, std::less<>> names;
  for (const fs::path& dir : ruvo_cfg::mirrored_dirs(folder)) {
    for (fs::path& path : ruvo_cfg::vfs::read_dir_paths(dir)) {
      if (detail::path_extension_key(path) != "rcu") continue;
      // The name is claimed before the file is read, so a file that later fails to load still
      // hides its namesakes: "Cars.rcu" hides a later "cars.RCU".
      if (!names.insert(lowered_file_name(path)).second) continue;  // an earlier root has it
      kept.push_back(std::move(path));
    }
  }
  // The kept names differ once lower-cased, so their order depends neither on the listing nor on
  // the root they came from.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const fs::path& a, const fs::path& b) { return lowered_file_name(a) < lowered_file_name(b); });

  std::vector<CarUse> out;
  out.reserve(kept.size());
  for (const fs::path& path : kept) {
    auto rule = load(path);
    if (rule) {
      out.push_back(std::move(*rule));
    } else {
      ruvo_cfg::log::warn("ruvo_timetable", detail::path_text(path) + ": " + ruvo_cfg::err(rule.error()));
    }
  }
  return out;
}

}  // namespace ruvo_timetable
