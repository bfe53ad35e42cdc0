/*
 * Searches for an installation of the original game. find_original_install() tries folders guessed
 * from the caller's hints, then a generated list of usual places, and finally a bounded scan of
 * the home folder; the first folder that is_install() accepts ends the search. The generating
 * functions mostly just compose paths that need not exist, and leave duplicates in, because the
 * checking is done in one place afterwards. A folder or file that cannot be read counts as absent,
 * so the search moves on.
 */
#include "ruvo_cfg/install_search.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <set>
#include <system_error>

#include "install/discovery_util.hpp"
#include "vfs/plain_file.hpp"
#include "ruvo_cfg/content_folder.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "text/utf.hpp"

namespace ruvo_cfg {

namespace {

// Links are followed, so a dangling link counts as missing, and so does a path whose status cannot
// be read.
bool exists_followed(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Calls `visit` for each entry of a folder that reads without error, in
// listing order, until it answers true. A folder that cannot be listed visits nothing.
template <class Visit>
void for_each_entry(const fs::path& folder, Visit&& visit) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    if (visit(it->path())) return;
  }
}

}  // namespace

// An empty result means that the folder is a complete installation. A content folder without
// Ruvo.exe gets a single explaining entry instead of a list of missing files; if Ruvo.exe is there
// too, the marker is ignored and the usual check runs.
std::vector<std::string> missing_original_essentials(const fs::path& folder) {
  bool marked = false;
  for (auto marker : install_search::kContentMarkers) marked = marked || exists_followed(folder / marker);
  if (marked && !detail::resolve_ci(folder, "Ruvo.exe")) {
    return {fmt::format("{} (this is the Kelvara content folder, not the original game)",
                        utf::decode_utf8_lossy(folder.string()))};
  }
  std::vector<std::string> missing;
  for (auto essential : install_search::kEssentials) {
    if (!detail::resolve_ci(folder, essential)) missing.emplace_back(essential);
  }
  return missing;
}

std::vector<fs::path> sibling_installs(const fs::path& folder) {
  std::vector<fs::path> out;
  for_each_entry(folder, [&](const fs::path& entry) {
    for (auto program : install_search::kLauncherPrograms) {
      if (exists_followed(entry / program)) {
        out.push_back(content_folder_of(entry));
        // Stops at the first match so that a folder with several launcher programs is listed once.
        break;
      }
    }
    return false;
  });
  return out;
}

}  // namespace ruvo_cfg

namespace ruvo_cfg::install_search {

namespace {

// Two candidates are the same when their non-empty components are equal, so a
// trailing or doubled separator makes no difference.
std::string path_key(const fs::path& p) {
  std::string key;
  for (const auto& part : p) {
    if (part.empty()) continue;
    key += part.native();
    // A null byte cannot occur inside a path component, so it keeps "ab/c" and "a/bc" from sharing
    // a key.
    key += '\0';
  }
  return key;
}

// The path without a trailing separator, so that its parent is really one level up.
fs::path without_trailing_separator(fs::path p) {
  while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  return p;
}

void add_named(std::vector<fs::path>& out, const fs::path& folder) {
  for (auto name : kFolderNames) out.push_back(folder / name);
}

// A folder and up to `above` folders over it.
void add_anchors(std::vector<fs::path>& out, fs::path folder, int above) {
  folder = without_trailing_separator(std::move(folder));
  for (int i = 0; i <= above && !folder.empty(); ++i) {
    out.push_back(folder);
    // The parent of the root is the root again, so without this stop it would be added repeatedly.
    // "/opt/ruvo/bin" with a limit of 7 gives itself, "/opt/ruvo", "/opt" and "/".
    if (!folder.has_relative_path()) break;
    folder = folder.parent_path();
  }
}

bool trim_char(char c) { return c == '"' || c == '\''; }

// Strips either kind of quote from both ends, repeated or unpaired, since a pasted path may have
// lost one of them.
std::string_view trim_quotes(std::string_view s) {
  while (!s.empty() && trim_char(s.front())) s.remove_prefix(1);
  while (!s.empty() && trim_char(s.back())) s.remove_suffix(1);
  return s;
}

bool holds_program_file(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "Ruvo.exe", ec);
}

// The last resort: a bounded look through the usual folders of the home folder.
std::optional<fs::path> bounded_scan(const fs::path& home_folder) {
  // Counts folders over all the roots together, so the limit bounds the whole scan and not each
  // root.
  std::size_t examined = 0;
  std::optional<fs::path> found;
  bool exhausted = false;
  for (std::string_view root : {"Desktop", "Documents", "Downloads", "Games", "Spiele", "Applications"}) {
    for_each_entry(home_folder / root, [&](const fs::path& first) {
      // Hidden entries and plain files are passed over before counting and use up none of the
      // limit.
      if (first.filename().native().starts_with('.') || !is_folder(first)) return false;
      if (++examined > kScanFolderLimit) {
        // Returning true ends only the current listing; this flag also stops the loop over the
        // roots.
        exhausted = true;
        return true;
      }
      // The single file test comes first because is_install() looks up each essential in turn.
      if (holds_program_file(first) && is_install(first)) {
        found = first;
        return true;
      }
      // The entry limit starts afresh for each first-level folder, so one crowded folder cannot
      // use up the share of the others.
      std::size_t seen = 0;
      for_each_entry(first, [&](const fs::path& second) {
        if (seen++ >= kScanEntryLimit) return true;
        if (holds_program_file(second) && is_install(second)) {
          found = second;
          return true;
        }
        return false;
      });
      // Passes a find in the inner listing on to the outer one, which would otherwise continue.
      return found.has_value();
    });
    if (found || exhausted) break;
  }
  return found;
}

}  // namespace

std::optional<fs::path> home() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    if (const char* v = std::getenv(name)) return fs::path(v);
  }
  return std::nullopt;
}

bool is_install(const fs::path& folder) {
  return is_folder(folder) && missing_original_essentials(folder).empty();
}

// Turns a typed or pasted hint into folders to try, nearest first. If "/games/RUVO 2/Ruvo.exe"
// exists, the result starts with "/games/RUVO 2", "/games" and "/", followed by the known folder
// names below "/games/RUVO 2".
std::vector<fs::path> root_guesses(const fs::path& hint) {
  const std::string text = utf::decode_utf8_lossy(hint.native());
  // White space is trimmed again after the quotes, as it may stand inside them as well.
  const std::string_view cleaned = trim_white_space(trim_quotes(trim_white_space(text)));
  if (cleaned.empty()) return {};

  fs::path base{std::string(cleaned)};
  std::error_code ec;
  // A hint that names a file is replaced by its folder. One that does not exist is kept, because a
  // folder above it may still be right.
  if (fs::exists(base, ec) && !fs::is_directory(base, ec) && base.has_parent_path()) base = base.parent_path();

  std::vector<fs::path> guesses{base};
  fs::path up = without_trailing_separator(base);
  for (int i = 0; i < 3 && up.has_relative_path(); ++i) {
    up = up.parent_path();
    if (up.empty()) break;
    guesses.push_back(up);
  }
  add_named(guesses, base);
  return guesses;
}

// Reads the library folders out of Steam's text file line by line, without parsing its nesting. An
// unreadable file or one that is not UTF-8 gives an empty list.
std::vector<fs::path> steam_libraries(const fs::path& file) {
  auto content = detail::read_plain_file(file);
  if (!content || !utf::is_valid_utf8(*content)) return {};
  std::vector<fs::path> libraries;
  std::string_view rest = *content;
  while (!rest.empty()) {
    std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    std::vector<std::string_view> pieces;
    // Splits at the quotes and keeps the first two pieces that are not blank. A line with "path"
    // and "D:\\Games" yields exactly those two, as the indentation and the gap between them are
    // dropped.
    while (pieces.size() < 2) {
      std::size_t quote = line.find('"');
      std::string_view piece = line.substr(0, quote);
      if (!trim_white_space(piece).empty()) pieces.push_back(piece);
      if (quote == std::string_view::npos) break;
      line.remove_prefix(quote + 1);
    }
    if (pieces.size() < 2 || !detail::same_ascii_nocase(pieces[0], "path")) continue;
    std::string path;
    for (std::size_t i = 0; i < pieces[1].size(); ++i) {
      path += pieces[1][i];
      // The file writes each backslash doubled, so a pair becomes one: D:\\Games is stored as
      // D:\Games.
      if (pieces[1][i] == '\\' && i + 1 < pieces[1].size() && pieces[1][i + 1] == '\\') ++i;
    }
    libraries.emplace_back(std::move(path));
  }
  return libraries;
}

std::vector<fs::path> wine_drives() {
  auto h = home();
  if (!h) return {};
  // The default prefix is added without checking that it exists; the managers' folders below are
  // listed to find one drive per prefix.
  std::vector<fs::path> drives{*h / ".wine/drive_c"};
  const fs::path prefix_folders[] = {
      *h / "Library/Application Support/CrossOver/Bottles",
      *h / "Library/Containers/com.isaacmarovitz.Whisky/Bottles",
      *h / "Games/Heroic/Prefixes",
      *h / ".local/share/bottles/bottles",
  };
  for (const auto& prefixes : prefix_folders) {
    for_each_entry(prefixes, [&](const fs::path& prefix) {
      drives.push_back(prefix / "drive_c");
      return false;
    });
  }
  return drives;
}

// The order is the order of preference, because the caller takes the first installation in the
// list: near the program, near the working directory, Steam libraries, Wine drives, then the home
// folder.
std::vector<fs::path> candidates() {
  std::vector<fs::path> anchors;
  if (auto program = running_program(); program && program->has_parent_path()) {
    add_anchors(anchors, program->parent_path(), 7);
  }
  std::error_code ec;
  if (fs::path cwd = fs::current_path(ec); !ec) add_anchors(anchors, cwd, 4);

  std::vector<fs::path> out;
  for (const auto& anchor : anchors) {
    out.push_back(anchor);
    add_named(out, anchor);
  }

  const auto h = home();
  const auto drives = wine_drives();

  std::vector<fs::path> steam_roots;
  if (h) {
    for (std::string_view rel : {"Library/Application Support/Steam", ".steam/steam", ".local/share/Steam",
                                 ".var/app/com.valvesoftware.Steam/data/Steam"}) {
      steam_roots.push_back(*h / rel);
    }
  }
  for (const auto& drive : drives) {
    steam_roots.push_back(drive / "Program Files (x86)/Steam");
    steam_roots.push_back(drive / "Program Files/Steam");
  }
  for (const auto& root : steam_roots) {
    // Steam's own folder comes first, so its default library is tried even when neither library
    // file can be read.
    std::vector<fs::path> libraries{root};
    for (std::string_view file : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
      auto named = steam_libraries(root / file);
      libraries.insert(libraries.end(), named.begin(), named.end());
    }
    for (const auto& library : libraries) out.push_back(library / "steamapps/common/RUVO 2");
  }

  for (const auto& drive : drives) {
    for (const fs::path& folder : {drive / "Program Files (x86)", drive / "Program Files", drive / "Games",
                                   drive / "Spiele", drive}) {
      add_named(out, folder);
      out.push_back(folder / "pellwick" / "RUVO 2");
    }
  }

  if (h) {
    for (std::string_view rel : {"", "Desktop", "Documents", "Downloads", "Games", "Spiele", "Applications",
                                 "Library/Application Support"}) {
      // The empty entry stands for the home folder itself; joining an empty name would add a
      // trailing separator.
      add_named(out, rel.empty() ? *h : *h / rel);
    }
  }
  out.emplace_back("/Applications/RUVO 2");
  return out;
}

std::optional<fs::path> find_original_install(std::span<const fs::path> hints) {
  // Shared by all hints and the candidate list, so a folder that turns up again under the same
  // path is not examined twice.
  std::set<std::string> tried;
  auto first_install = [&](const std::vector<fs::path>& list) -> std::optional<fs::path> {
    for (const auto& candidate : list) {
      if (candidate.empty() || !tried.insert(path_key(candidate)).second) continue;
      if (is_install(candidate)) return candidate;
    }
    return std::nullopt;
  };

  for (const auto& hint : hints) {
    // All guesses for one hint are tried before the next hint, so earlier hints take precedence.
    if (auto found = first_install(root_guesses(hint))) return found;
  }
  if (auto found = first_install(candidates())) return found;
  // Comes last because it lists folders on disk instead of testing known paths.
  if (auto h = home()) return bounded_scan(*h);
  return std::nullopt;
}

}  // namespace ruvo_cfg::install_search
