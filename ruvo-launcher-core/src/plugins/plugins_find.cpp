// Finding the engine's plugins on disk: the plugins folders, their rpl files
// at any depth, their lua and rop plugins, and the joining of several folders.
#include <sys/stat.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>
#include <utility>

#include "base/path_text.hpp"
#include "plugins/plugins_detail.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/plugins/plugins.hpp"

namespace ruvo_launcher_lib::plugins {

namespace {

using ruvo_launcher_lib::detail::lossy_utf8;

// One entry of a listed folder, looked at through links.
struct PluginEntry {
  fs::path path;
  std::string name;   // as UTF-8, invalid bytes replaced
  std::string upper;  // the sort key
  bool folder = false;
  bool regular = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

// Full Unicode upper case ("ß" becomes "SS"), the same in every locale; plain
// ASCII, nearly every plugin name, never leaves this function.
std::string plugin_upper(const std::string& text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out = text;
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// The folder's entries in listing order; an entry that cannot be looked at
// through its link (a dangling one) is neither folder nor file.
std::vector<PluginEntry> list_plugin_folder(const fs::path& folder) {
  std::vector<PluginEntry> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    PluginEntry e;
    e.path = it->path();
    e.name = lossy_utf8(e.path.filename().native());
    struct stat st {};
    if (::stat(e.path.c_str(), &st) == 0) {
      e.folder = S_ISDIR(st.st_mode);
      e.regular = S_ISREG(st.st_mode);
      e.dev = st.st_dev;
      e.ino = st.st_ino;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Stable, by the upper-cased name compared byte for byte.
std::vector<PluginEntry> sorted_plugin_folder(const fs::path& folder) {
  std::vector<PluginEntry> entries = list_plugin_folder(folder);
  for (PluginEntry& e : entries) e.upper = plugin_upper(e.name);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PluginEntry& a, const PluginEntry& b) { return a.upper < b.upper; });
  return entries;
}

std::string ext_lower(const fs::path& p) { return ruvo_cfg::ascii_lower(p.extension().native()); }

std::string stem_text(const fs::path& p) { return lossy_utf8(p.stem().native()); }

using FolderId = std::pair<dev_t, ino_t>;

void walk_rpls(const fs::path& base, const std::vector<PluginEntry>& entries, std::vector<FolderId>& ancestors,
               int depth, std::vector<Found>& list) {
  for (const PluginEntry& e : entries) {
    if (!e.folder || depth >= kMaxRplDepth) continue;
    const FolderId id{e.dev, e.ino};
    if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) continue;
    ancestors.push_back(id);
    walk_rpls(base, sorted_plugin_folder(e.path), ancestors, depth + 1, list);
    ancestors.pop_back();
  }
  for (const PluginEntry& e : entries) {
    if (!e.regular || ext_lower(e.path) != ".rpl") continue;
    const std::string name = rpl_name(base, e.path);
    list.push_back(Found{name, name, e.path, std::nullopt, "rpl"});
  }
}

// The rpl plugins below `folder`, whose sorted listing the caller has made.
void find_rpls_listed(const fs::path& base, const fs::path& folder, const std::vector<PluginEntry>& entries,
                      std::vector<Found>& list) {
  std::vector<FolderId> ancestors;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) ancestors.emplace_back(st.st_dev, st.st_ino);
  int depth = 0;
  for (const auto& part : folder.lexically_relative(base)) {
    if (!part.empty() && part != ".") ++depth;
  }
  walk_rpls(base, entries, ancestors, depth, list);
}

// The DLL an rpl file names: the line after its last "[dll]" line, cut after
// its last slash or backslash, trimmed, ASCII lower case; empty without such a
// line, none when the file cannot be read.
std::optional<std::string> rpl_dll(const fs::path& file) {
  auto text = detail::read_small_file(file);
  if (!text || !*text) return std::nullopt;
  std::string_view rest = **text;
  std::string_view entry;
  bool next_is_dll = false;
  bool saw_dll = false;
  while (true) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = ruvo_cfg::trim(rest.substr(0, end));
    if (next_is_dll) {
      entry = line;
      next_is_dll = false;
    }
    if (line == "[dll]") {
      next_is_dll = true;
      saw_dll = true;
      entry = {};
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (!saw_dll) return std::string();
  const std::string decoded = lossy_utf8(entry);
  std::string_view dll = decoded;
  if (const std::size_t slash = dll.find_last_of("/\\"); slash != std::string_view::npos) dll.remove_prefix(slash + 1);
  return ruvo_cfg::ascii_lower(ruvo_cfg::trim(dll));
}

}  // namespace

std::string key(std::string_view text) { return ruvo_cfg::ascii_lower(ruvo_cfg::trim(text)); }

std::optional<fs::path> child(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (ruvo_cfg::equals_ascii_nocase(lossy_utf8(it->path().filename().native()), name)) return it->path();
  }
  return std::nullopt;
}

std::optional<fs::path> child_dir(const fs::path& folder, std::string_view name) {
  auto found = child(folder, name);
  std::error_code ec;
  if (found && fs::is_directory(*found, ec)) return found;
  return std::nullopt;
}

std::string rpl_name(const fs::path& base, const fs::path& file) {
  std::string out;
  for (const auto& part : file.lexically_relative(base)) {
    if (part.empty() || part == ".") continue;
    if (!out.empty()) out += '/';
    out += lossy_utf8(part.native());
  }
  return out;
}

void find_rpls(const fs::path& base, const fs::path& folder, std::vector<Found>& list) {
  find_rpls_listed(base, folder, sorted_plugin_folder(folder), list);
}

std::vector<Found> find(const fs::path& folder) {
  std::vector<Found> out;
  // The one listing of the top level serves both passes, as two listings would.
  const std::vector<PluginEntry> entries = sorted_plugin_folder(folder);
  find_rpls_listed(folder, folder, entries, out);
  fs::path own = folder;
  if (own.filename().empty()) own = own.parent_path();
  for (const PluginEntry& e : entries) {
    if (e.folder) {
      std::optional<fs::path> main = child(e.path, "main.lua");
      struct stat st {};
      if (main && ::stat(main->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        out.push_back(Found{e.name + "/", stem_text(e.path.filename()), e.path, e.path / "data", "lua"});
      }
      continue;
    }
    const std::string ext = ext_lower(e.path);
    if (ext == ".lua") {
      const std::string lower = ruvo_cfg::ascii_lower(e.name);
      if (lower.ends_with(".save.lua")) continue;
      if (lower == "main.lua") {
        out.push_back(Found{e.name, stem_text(own.filename()), e.path, folder / "data", "lua"});
      } else {
        out.push_back(Found{e.name, stem_text(e.path), e.path, fs::path(e.path).replace_extension(".data"), "lua"});
      }
    } else if (ext == ".rop") {
      out.push_back(Found{e.name, stem_text(e.path), e.path, fs::path(e.path).replace_extension(".data"), "rop"});
    }
  }
  return out;
}

std::vector<Found> find_all(const std::vector<fs::path>& folders) {
  using Pair = std::pair<std::string, std::optional<std::string>>;
  std::set<Pair> earlier_rpls;                          // set A as it stood before the current folder
  std::set<std::pair<std::string, std::string>> taken;  // set B
  std::vector<Found> out;
  for (const fs::path& folder : folders) {
    std::set<Pair> this_folder;
    for (Found& plugin : find(folder)) {
      if (plugin.kind == "rpl") {
        const std::optional<std::string> dll = rpl_dll(plugin.path);
        Pair pair{ruvo_cfg::ascii_lower(lossy_utf8(plugin.path.filename().native())), dll};
        if (earlier_rpls.contains(pair)) continue;
        this_folder.insert(std::move(pair));
        if (taken.contains({key(plugin.name), "rpl"})) {
          plugin.name += "@" + dll.value_or(std::string());
          plugin.alias = plugin.name;
        }
      }
      if (!taken.insert({key(plugin.name), plugin.kind}).second) continue;
      out.push_back(std::move(plugin));
    }
    earlier_rpls.merge(this_folder);
  }
  return out;
}

std::vector<fs::path> dirs() {
  std::vector<fs::path> out;
  const auto add = [&](const std::optional<fs::path>& folder) {
    if (!folder) return;
    const auto plugins = child_dir(*folder, "plugins");
    if (!plugins) return;
    for (const fs::path& known : out) {
      if (ruvo_cfg::paths_equal(known, *plugins)) return;
    }
    out.push_back(*plugins);
  };
  add(content_dir());
  if (auto game = root()) add(*game);
  return out;
}

}  // namespace ruvo_launcher_lib::plugins
