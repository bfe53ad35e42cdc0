/*
 * Decides from a list of names and sizes where each part of a mod belongs in the content folder,
 * without touching the disk itself. The names are built into a tree, which is searched level by
 * level from the top until one level yields something recognisable. Each recognised folder becomes
 * a mapping from its place in the mod to a target folder, with its files and their total size.
 * Only after the search are plugin targets redirected and the unmapped files noted, since both
 * steps need the finished mappings.
 */
#include "ruvo_launcher_lib/install/plan.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <limits>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"

namespace ruvo_launcher_lib::install {

namespace {

// Folder names that stop a folder of loose files from being taken whole.
constexpr std::array<std::string_view, 14> kGameFolders = {
    "Vehicles", "maps",    "Sceneryobjects", "Splines",    "Humans",  "Trains",        "Drivers",
    "TicketPacks", "Plugins", "Situations",  "Weather",    "Money",   "Announcements", "Inputs"};

// Ties a file extension, written without its dot, to the folder that loose files of that kind go
// into.
struct LooseKind {
  std::string_view ext;
  std::string_view folder;
};

// In this order: a folder holding .sco and .bus files is a vehicle.
constexpr std::array<LooseKind, 13> kLooseKinds = {{{"bus", "Vehicles"},
                                                    {"rvh", "Vehicles"},
                                                    {"zug", "Trains"},
                                                    {"sco", "Sceneryobjects"},
                                                    {"sli", "Splines"},
                                                    {"hum", "Humans"},
                                                    {"rwt", "Weather"},
                                                    {"rtp", "TicketPacks"},
                                                    {"rft", "Fonts"},
                                                    {"rdr", "Drivers"},
                                                    {"rsn", "Situations"},
                                                    {"dll", "Plugins"},
                                                    {"rpl", "Plugins"}}};

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

// An archive may declare any size for its members: sums stop at the top
// rather than wrap round to a small number that passes the disk-space check.
std::uint64_t add_sizes(std::uint64_t a, std::uint64_t b) { return b > kMost - a ? kMost : a + b; }

// Compares exactly, case included, so callers pass the table spelling of a folder. A name not
// listed is labelled "content".
std::string_view label_of(std::string_view folder) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kLabels = {{
      {"maps", "map"},
      {"Vehicles", "vehicle"},
      {"Trains", "train"},
      {"Sceneryobjects", "scenery objects"},
      {"Splines", "splines"},
      {"Humans", "people"},
      {"Weather", "weather"},
      {"TicketPacks", "ticket pack"},
      {"Fonts", "fonts"},
      {"Drivers", "driver"},
      {"Situations", "situation"},
      {"Plugins", "plugin"},
  }};
  for (const auto& [name, label] : kLabels) {
    if (name == folder) return label;
  }
  return "content";
}

// Looks through the node and all folders under it, stopping at the first match. The explicit stack
// keeps deeply nested mods from using up the call stack.
bool any_file_below(const Node& node, std::initializer_list<std::string_view> exts) {
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (const auto& file : n->files) {
      if (has_ext(file.first, exts)) return true;
    }
    for (const auto& dir : n->dirs) stack.push_back(&dir.second);
  }
  return false;
}

// Files keep their index into `entries`, which is how later steps get back to the full name and
// size. Empty pieces are dropped, so "a//b/c.txt" gives folder a, folder b inside it and the file
// c.txt.
Node build_tree(const std::vector<Entry>& entries) {
  Node root;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string_view rest = entries[i].name;
    Node* at = &root;
    std::string_view last;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string_view piece = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      if (piece.empty()) continue;
      // `last` lags one piece behind: a piece becomes a folder only once another follows it, and
      // the one left at the end is the file.
      if (!last.empty()) at = &at->dirs.try_emplace(last).first->second;
      last = piece;
    }
    if (!last.empty()) at->files.emplace_back(last, i);
  }
  return root;
}

// Holds the state of one planning run. run() moves the plan out at its end, so an object serves
// for one call.
class Search {
 public:
  Search(const std::vector<Entry>& entries, std::string_view mod_name, const Installed& installed)
      : entries_(entries), mod_name_(mod_name), installed_(installed), mapped_(entries.size(), false) {}

  Plan run() {
    const Node root = build_tree(entries_);
    // Each pair is a folder's path within the mod and its node. The nodes belong to `root`, which
    // therefore has to outlive the loop.
    std::vector<std::pair<std::string, const Node*>> level{{std::string(), &root}};
    // The top and four folders below it; the shallowest level that
    // recognises anything is decided whole and nothing deeper is examined.
    for (int pass = 0; pass < 5 && !level.empty(); ++pass) {
      pass_mapped_ = false;
      std::vector<std::pair<std::string, const Node*>> next;
      for (const auto& [prefix, node] : level) decide(*node, prefix, next);
      // All folders of a level are decided before this test, so two recognisable siblings are both
      // taken. Folders already gathered for the next level are dropped once anything was mapped.
      if (pass_mapped_ || next.empty()) break;
      level = std::move(next);
    }
    keep_plugins_off();
    note_left_out();
    return std::move(plan_);
  }

 private:
  // Tries the strongest sign first: global.cfg makes the folder a map, then loose files of a known
  // kind claim it whole, and otherwise its subfolders are judged by name. Whatever is not
  // recognised goes to `next`.
  void decide(const Node& node, const std::string& prefix, std::vector<std::pair<std::string, const Node*>>& next) {
    const bool map_folder = std::any_of(node.files.begin(), node.files.end(), [](const auto& file) {
      return ruvo_cfg::equals_ascii_nocase(file.first, "global.cfg");
    });
    if (map_folder) return map_whole(node, prefix, "maps");
    // The table size stands for "none found". The inner loop only tries entries before the best so
    // far, so .sco sets 3, a later .bus lowers it to 0, and nothing raises it again.
    std::size_t kind = kLooseKinds.size();
    for (const auto& file : node.files) {
      for (std::size_t k = 0; k < kind; ++k) {
        if (has_ext(file.first, {kLooseKinds[k].ext})) kind = k;
      }
    }
    // A loose .dll beside a Vehicles folder must not send the whole folder to Plugins; with a game
    // folder inside, the subfolders are mapped one by one instead.
    const bool game_folder_inside = std::any_of(node.dirs.begin(), node.dirs.end(), [](const auto& dir) {
      return std::any_of(kGameFolders.begin(), kGameFolders.end(),
                         [&](std::string_view g) { return ruvo_cfg::equals_ascii_nocase(dir.first, g); });
    });
    if (kind < kLooseKinds.size() && !game_folder_inside) return map_whole(node, prefix, kLooseKinds[kind].folder);
    for (const auto& [name, sub] : node.dirs) {
      std::string sub_prefix = join(prefix, name);
      const auto canonical = content_folder_of(name);
      if (!canonical) {
        next.emplace_back(std::move(sub_prefix), &sub);
      } else if (*canonical == "Vehicles") {
        vehicles_folder(sub, sub_prefix);
      } else {
        // The target uses the canonical spelling while the source prefix keeps the mod's own:
        // "Pack/splines" is mapped to "Splines".
        auto [files, bytes] = collect(sub, sub_prefix, entries_);
        take(Mapping{sub_prefix, std::string(*canonical), fmt::format("{} folder", *canonical), std::move(files), bytes,
                     false});
      }
    }
  }

  // The target is named after the last part of the prefix: "Pack/Berlin" taken as a map goes to
  // "maps/Berlin". At the top of the mod there is no folder name, so the mod's name is used.
  void map_whole(const Node& node, const std::string& prefix, std::string_view folder) {
    const std::size_t slash = prefix.rfind('/');
    const std::string_view item = prefix.empty()                   ? mod_name_
                                  : slash == std::string::npos ? std::string_view(prefix)
                                                               : std::string_view(prefix).substr(slash + 1);
    auto [files, bytes] = collect(node, prefix, entries_);
    take(Mapping{prefix, fmt::format("{}/{}", folder, item), std::string(label_of(folder)), std::move(files), bytes,
                 false});
  }

  // Maps each subfolder on its own instead of the folder as a whole, because a complete vehicle, a
  // parts pack and an add-on for another bus can lie side by side and need different targets.
  void vehicles_folder(const Node& folder, const std::string& prefix) {
    for (const auto& [bus, sub] : folder.dirs) {
      const std::string item_prefix = join(prefix, bus);
      auto [files, bytes] = collect(sub, item_prefix, entries_);
      Mapping m{item_prefix, fmt::format("Vehicles/{}", bus), "vehicle", std::move(files), bytes, false};
      // Any of these files marks a vehicle that stands by itself, and the default target stays.
      // Without one, the folder's other files and the installed vehicles decide.
      if (!any_file_below(sub, {"bus", "rvh", "zug", "sco"})) {
        const auto installed = installed_.vehicle(bus);
        if (any_file_below(sub, {"o3d", "x"})) {
          // A pack of model parts other vehicles take ("..\{pack}\parts\..."
          // in their models): the game looks for it here, whether or not a
          // bus of that name is installed.
          m.target = fmt::format("Vehicles/{}", installed ? *installed : std::string(bus));
          m.label = "vehicle pack";
        } else if (installed) {
          // Only paints or textures: they belong to a bus that must be there.
          m.target = fmt::format("Vehicles/{}", *installed);
          m.label = fmt::format("add-on for {} (paints / textures)", *installed);
        } else {
          plan_.warnings.push_back(trf("{bus}: only paints or textures for a bus that is not installed "
                                       "(Vehicles/{bus}) - kept aside in Mods/{folder} and installed by itself "
                                       "once that bus is installed",
                                       {{"bus", std::string(bus)}, {"folder", "waiting"}}));
          m.label = fmt::format("add-on for {}, which is not installed", bus);
          // The target still names the missing bus; this flag is what sets the mapping apart from
          // one that can be placed now.
          m.waiting = true;
        }
      }
      take(std::move(m));
    }
    // The tally of loose files, written count first.
    if (!folder.files.empty()) {
      plan_.notes.push_back(fmt::format("{} loose file(s) directly in {} left out", folder.files.size(), prefix));
    }
    // Set even when no subfolder was mapped: finding a Vehicles folder is enough to end the search
    // at this level.
    pass_mapped_ = true;
  }

  // Mappings go in through here, so that the marks per file, the count and the level's flag stay
  // in step with the plan.
  void take(Mapping m) {
    for (const auto& file : m.files) {
      // A file is counted once even if two mappings hold it; otherwise the subtraction in
      // note_left_out could go below zero and wrap.
      if (!mapped_[file.first]) {
        mapped_[file.first] = true;
        ++mapped_count_;
      }
    }
    pass_mapped_ = true;
    plan_.mappings.push_back(std::move(m));
  }

  // A plugin runs its own code inside the game: it is set aside, never enabled.
  void keep_plugins_off() {
    for (Mapping& m : plan_.mappings) {
      const std::string lower = ruvo_cfg::ascii_lower(m.target);
      // Tested with the slash, so a target such as "PluginsOld/x" is not caught.
      if (lower != "plugins" && !lower.starts_with("plugins/")) continue;
      // Cuts the 7 letters of "Plugins" and keeps the rest: "Plugins/radar" becomes
      // "Mods/plugins-not-enabled/radar".
      m.target = fmt::format("Mods/{}{}", "plugins-not-enabled", std::string_view(m.target).substr(7));
      const std::string name = m.source.empty() ? std::string(mod_name_) : m.source;
      plan_.warnings.push_back(trf("{name}: a plugin runs its own program code inside the game, so it was not "
                                   "enabled - it is in Mods/{folder}; move it into Plugins yourself if you trust "
                                   "where it came from",
                                   {{"name", name}, {"folder", "plugins-not-enabled"}}));
    }
  }

  // Says nothing when no mapping was made, since then every file is left over and the note would
  // not help.
  void note_left_out() {
    const std::size_t left = entries_.size() - mapped_count_;
    if (left == 0 || plan_.mappings.empty()) return;
    std::vector<std::string_view> examples;
    // Takes the first four unmapped files in listing order and sorts only those, so they need not
    // be the first four by name.
    for (std::size_t i = 0; i < entries_.size() && examples.size() < 4; ++i) {
      if (!mapped_[i]) examples.emplace_back(entries_[i].name);
    }
    std::sort(examples.begin(), examples.end());
    plan_.notes.push_back(fmt::format("{} file(s) that belong to no RUVO folder were left out (e.g. {})", left,
                                      fmt::join(examples, ", ")));
  }

  const std::vector<Entry>& entries_;
  std::string_view mod_name_;
  const Installed& installed_;
  Plan plan_;
  std::vector<bool> mapped_;  // by entry index
  // The number of true marks in mapped_, kept along so they need not be counted again.
  std::size_t mapped_count_ = 0;
  bool pass_mapped_ = false;
};

}  // namespace

// Ignores ASCII case but answers the table's own spelling, which callers use in targets.
std::optional<std::string_view> content_folder_of(std::string_view name) {
  for (std::string_view folder : TOP_FOLDERS) {
    if (ruvo_cfg::equals_ascii_nocase(folder, name)) return folder;
  }
  return std::nullopt;
}

// The sum sticks at the largest value instead of wrapping, so an absurd declared size stays
// absurdly large.
std::uint64_t Plan::bytes() const {
  std::uint64_t sum = 0;
  for (const Mapping& m : mappings) sum = add_sizes(sum, m.bytes);
  return sum;
}

Plan plan(const std::vector<Entry>& entries, std::string_view mod_name, const Installed& installed) {
  return Search(entries, mod_name, installed).run();
}

// Only what follows the last dot counts: "a.bus.bak" has the extension "bak". A name without a dot
// has none. `exts` are given without dots, in either case.
bool has_ext(std::string_view file_name, std::initializer_list<std::string_view> exts) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = file_name.substr(dot + 1);
  return std::any_of(exts.begin(), exts.end(), [&](std::string_view e) { return ruvo_cfg::equals_ascii_nocase(ext, e); });
}

// An empty prefix adds no slash, so paths from the top of the mod stay relative.
std::string join(std::string_view prefix, std::string_view name) {
  if (prefix.empty()) return std::string(name);
  std::string out;
  out.reserve(prefix.size() + 1 + name.size());
  out.append(prefix).append("/").append(name);
  return out;
}

// Gathers all files under the node with their entry index and their path relative to `prefix`. The
// paths are views of the entry names, whose text has to outlive the result. A first walk only
// counts, so the list is allocated once.
std::pair<std::vector<std::pair<std::size_t, std::string_view>>, std::uint64_t> collect(const Node& node,
                                                                                    std::string_view prefix,
                                                                                    const std::vector<Entry>& entries) {
  std::vector<const Node*> stack{&node};
  std::size_t count = 0;
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    count += n->files.size();
    for (const auto& dir : n->dirs) stack.push_back(&dir.second);
  }
  std::vector<std::pair<std::size_t, std::string_view>> files;
  files.reserve(count);
  std::uint64_t bytes = 0;
  stack.push_back(&node);
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (const auto& file : n->files) {
      std::string_view rel = entries[file.second].name;
      // With the prefix "Pack/Bus", "Pack/Bus/model/a.o3d" loses the prefix here and its leading
      // slash next, leaving "model/a.o3d".
      if (rel.starts_with(prefix)) rel.remove_prefix(prefix.size());
      while (rel.starts_with('/')) rel.remove_prefix(1);
      files.emplace_back(file.second, rel);
      bytes = add_sizes(bytes, entries[file.second].size);
    }
    // Pushed backwards, so that the folders come out in name order.
    for (auto it = n->dirs.rbegin(); it != n->dirs.rend(); ++it) stack.push_back(&it->second);
  }
  return {std::move(files), bytes};
}

}  // namespace ruvo_launcher_lib::install
