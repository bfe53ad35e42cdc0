// The map-usage analysis's decision: which of a mod's scenery units stay,
// and which unrecorded folders only its own maps use.
#include "ruvo_launcher_lib/install/map_uses.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "base/path_text.hpp"

namespace ruvo_launcher_lib::map_uses {

namespace {

// Extensions are written without the dot; `has_extension` compares them ignoring ASCII case, so
// "global.CFG" matches "cfg".
const std::vector<std::string_view> kMapExtensions = {"map", "cfg", "txt"};
const std::vector<std::string_view> kObjectExtensions = {"sco", "sli", "cfg", "txt"};
// Lower case, as `unit_of` spells its first part, so that units built from these names compare
// equal to units taken from paths.
constexpr std::string_view kCategories[] = {"sceneryobjects", "splines"};

// Several paths in one folder collapse into one unit, and paths outside the two categories drop
// out: "Splines/Road/a.sli" and "splines/road/b.sli" give just "splines/road".
std::set<std::string> units_of(const std::vector<std::string>& paths) {
  std::set<std::string> out;
  for (const std::string& p : paths) {
    if (auto u = unit_of(p)) out.insert(std::move(*u));
  }
  return out;
}

// `parts` holds lower-case path pieces from lines containing "..", not only folder names;
// `keep_linked` picks out the ones that match.
struct LinkSource {
  std::string unit;
  std::vector<std::string> parts;
};

// The links of every object and spline folder of the content folder and of
// the switched-off mods; none when anything on the way cannot be read.
std::optional<std::vector<LinkSource>> gather_links(const fs::path& content) {
  // The helpers only ever set this flag, so one failure anywhere stays visible until it is
  // checked.
  bool failed = false;
  std::vector<fs::path> places = {content};
  for (fs::path& d : subdirs(content / "Mods" / "disabled", failed)) places.push_back(std::move(d));
  std::vector<LinkSource> out;
  for (const fs::path& place : places) {
    for (std::string_view category : kCategories) {
      const auto folder = child(place, category, failed);
      if (!folder) continue;
      for (const fs::path& sub : subdirs(*folder, failed)) {
        auto parts = scan(sub, kObjectExtensions, up_links);
        if (!parts) return std::nullopt;
        // Must have the same form as `unit_of` gives, since `keep_linked` looks this string up
        // among the candidates.
        out.push_back(LinkSource{std::string(category) + "/" + lower(ruvo_launcher_lib::detail::path_text(sub.filename())),
                                 std::move(*parts)});
      }
      if (failed) return std::nullopt;
    }
  }
  // A category whose parent could not be listed takes the `continue` above and skips the check
  // inside the loop, so it is caught here.
  if (failed) return std::nullopt;
  return out;
}

// Adds to `kept` every candidate that a staying folder links to, round after
// round, until a round adds nothing. Links match by folder name alone.
void keep_linked(std::set<std::string>& kept, const std::set<std::string>& mod_units,
                 const std::map<std::string, fs::path>& extras, const std::vector<LinkSource>& links) {
  // With a kept, b linked from a, and c linked from b: round one keeps b, round two counts b's
  // links and keeps c, round three adds nothing and ends. `kept` only grows, so the rounds must
  // end.
  for (;;) {
    std::set<std::string> candidates;
    for (const auto& [unit, folder] : extras) {
      if (!kept.contains(unit)) candidates.insert(unit);
    }
    for (const std::string& u : mod_units) {
      if (!kept.contains(u)) candidates.insert(u);
    }
    std::unordered_set<std::string_view> names;
    for (const std::string& c : candidates) names.insert(name_of(c));
    std::unordered_set<std::string_view> linked;
    for (const LinkSource& l : links) {
      // Links from a folder that is itself still in doubt do not count; otherwise two unused
      // folders linking to each other would keep each other.
      if (candidates.contains(l.unit)) continue;
      for (const std::string& part : l.parts) {
        if (names.contains(part)) linked.insert(part);
      }
    }
    bool added = false;
    for (const std::string& c : candidates) {
      // The insert stands before `||` so that it still runs once `added` is true. A linked name
      // "x" keeps both "sceneryobjects/x" and "splines/x".
      if (linked.contains(name_of(c))) added = kept.insert(c).second || added;
    }
    if (!added) return;
  }
}

}  // namespace

// `kept` lists recorded paths of the mod that must stay, `freed` lists unrecorded folders relative
// to `content`. Doubt works towards keeping: an unreadable map of another mod or unreadable links
// keep the mod's units and free nothing. Without `deep`, `freed` stays empty.
Plan plan(const fs::path& content, const std::vector<fs::path>& roots, const Scope& scope, bool deep) {
  Plan out;
  if (!scope.relevant) return out;

  bool incomplete = scope.incomplete;
  std::set<std::string> used;
  // Once incomplete everything is kept, so the rest of the maps need not be read.
  for (const fs::path& map : scope.other_maps) {
    if (incomplete) break;
    auto units = scan(map, kMapExtensions, uses);
    if (!units) {
      incomplete = true;
      break;
    }
    used.insert(units->begin(), units->end());
  }

  const std::set<std::string> mod_units = units_of(scope.mod_paths);
  const std::set<std::string> other_units = units_of(scope.other_mod_paths);
  const std::string content_key = key(content);
  std::vector<fs::path> other_roots;
  for (const fs::path& r : roots) {
    // Compared by resolved key, so the content folder reached through a link is not taken for
    // another root.
    if (key(r) != content_key) other_roots.push_back(r);
  }
  const bool outside_root = std::any_of(other_roots.begin(), other_roots.end(), [&](const fs::path& r) {
    return !ruvo_launcher_lib::detail::starts_with_components(r, content);
  });

  std::map<std::string, fs::path> extras;  // unit -> its folder in the content folder
  // Unrecorded folders are looked for only when some root lies outside the content folder; a root
  // below it, such as one under its archives, does not count.
  if (deep && !incomplete && outside_root) {
    std::set<std::string> own;
    for (const fs::path& map : scope.own_maps) {
      // An own map that cannot be read only leaves out candidates, so less is freed; it need not
      // make the plan incomplete.
      if (auto units = scan(map, kMapExtensions, uses)) own.insert(units->begin(), units->end());
    }
    for (const std::string& unit : own) {
      if (used.contains(unit) || mod_units.contains(unit) || other_units.contains(unit)) continue;
      const bool elsewhere = std::any_of(other_roots.begin(), other_roots.end(), [&](const fs::path& r) {
        bool failed = false;
        // A root that cannot be searched counts as holding the unit, which keeps the unit from
        // being offered for removal.
        return find_unit(r, unit, failed).has_value() || failed;
      });
      if (elsewhere) continue;
      bool failed = false;
      const auto folder = find_unit(content, unit, failed);
      std::error_code ec;
      // The unit was found through the layered access; the extra test demands a real directory on
      // the file system.
      if (folder && fs::is_directory(*folder, ec)) extras.emplace(unit, *folder);
    }
  }

  const bool some_unit_unused = std::any_of(mod_units.begin(), mod_units.end(),
                                            [&](const std::string& u) { return !used.contains(u); });
  std::vector<LinkSource> links;
  bool links_unknown = false;
  // Collecting links reads every object and spline folder, so it is done only when a link could
  // change the answer: some extra, or some unit of the mod that no other map uses.
  if (!extras.empty() || (!incomplete && some_unit_unused)) {
    auto gathered = gather_links(content);
    if (gathered) {
      links = std::move(*gathered);
    } else {
      links_unknown = true;
    }
  }

  std::set<std::string> kept;
  for (const std::string& u : mod_units) {
    if (incomplete || links_unknown || used.contains(u)) kept.insert(u);
  }
  // Without the links nobody can tell whether a staying folder needs an extra, so none is freed.
  if (links_unknown) extras.clear();
  keep_linked(kept, mod_units, extras, links);

  for (const std::string& p : scope.mod_paths) {
    const auto u = unit_of(p);
    // Paths go back as recorded, not as lower-case units; paths without a unit, such as map
    // folders, are never listed here.
    if (u && kept.contains(*u)) out.kept.push_back(p);
  }
  for (const auto& [unit, folder] : extras) {
    if (kept.contains(unit)) continue;
    std::string rel = ruvo_launcher_lib::detail::path_text(folder.lexically_relative(content));
    std::replace(rel.begin(), rel.end(), '\\', '/');
    out.freed.push_back(std::move(rel));
  }
  return out;
}

}  // namespace ruvo_launcher_lib::map_uses
