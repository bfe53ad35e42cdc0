#include "ruvo_launcher_lib/content/game_paths.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/path_text.hpp"
#include "ruvo_cfg/content_folder.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_lookup.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"

namespace ruvo_launcher_lib {

namespace {

// The last search: the hints it was given and what it found.
std::mutex found_lock;
std::optional<std::pair<std::vector<fs::path>, std::optional<fs::path>>> found;

std::mutex program_lock;
std::optional<fs::path> pretended_program;
bool pretending = false;

fs::path root_file() { return home() / ".kelvara-root"; }

std::vector<fs::path> root_hints(std::string_view configured) {
  std::vector<fs::path> hints;
  if (auto t = ruvo_cfg::trim(configured); !t.empty()) hints.emplace_back(std::string(t));
  // An empty variable or file still gives a hint: it names no folder (the
  // search skips empty hints), but it makes the list differ from one taken
  // without it, so the remembered answer of that other list is not reused.
  if (const char* env = std::getenv(std::string(ruvo_cfg::flags::RUVO_ROOT.name).c_str())) hints.emplace_back(env);
  if (auto text = read_if_present(root_file()); text && *text && detail::lossy_utf8(**text) == **text) {
    hints.emplace_back(std::string(ruvo_cfg::trim(**text)));
  }
  return hints;
}

bool same_hints(const std::vector<fs::path>& a, const std::vector<fs::path>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!ruvo_cfg::paths_equal(a[i], b[i])) return false;
  }
  return true;
}

// A temporary file of this write's own: two launcher processes finding their
// folders at once must leave one whole path, never two mixed.
void remember_root(const fs::path& folder) { (void)write_replacing(root_file(), detail::path_text(folder)); }

// A program someone could start: a regular file (links followed) with an execute bit.
bool is_program(const fs::path& p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// `folder` and the folders above it, nearest first, at most `count` in all.
std::vector<fs::path> folder_and_above(fs::path folder, int count) {
  std::vector<fs::path> out;
  for (int i = 0; i < count && !folder.empty(); ++i) {
    out.push_back(folder);
    fs::path up = folder.parent_path();
    if (up == folder) break;
    folder = std::move(up);
  }
  return out;
}

// A launcher run from its own build tree may take an engine built in the
// working folder; an installed launcher never does, or starting it from a folder
// someone else filled would run that folder's program.
bool runs_from_build_tree(const fs::path& program_folder) {
  std::error_code ec;
  for (const fs::path& folder : folder_and_above(program_folder, 7)) {
    if (fs::is_regular_file(folder / "CMakeCache.txt", ec)) return true;
  }
  return false;
}

bool named_kelvara(const fs::path& p) { return detail::ascii_lower(p.stem().native()) == "kelvara"; }

}  // namespace

std::optional<fs::path> find_root(std::string_view configured) {
  std::vector<fs::path> hints = root_hints(configured);
  std::lock_guard hold(found_lock);
  if (found && same_hints(found->first, hints)) {
    if (!found->second) return std::nullopt;
    if (ruvo_cfg::missing_original_essentials(*found->second).empty()) return found->second;
  }
  std::optional<fs::path> folder = ruvo_cfg::install_search::find_original_install(hints);
  if (folder) remember_root(*folder);
  found = std::pair(std::move(hints), folder);
  return folder;
}

ruvo_cfg::Result<fs::path> root() {
  const Config config = load_config();
  if (ruvo_cfg::trim(config.root).empty()) {
    return ruvo_cfg::fail(tr("no RUVO 2 folder configured (set it under Setup)"), ruvo_cfg::ErrorKind::NotFound);
  }
  const fs::path folder(config.root);
  const std::vector<std::string> missing = ruvo_cfg::missing_original_essentials(folder);
  if (!missing.empty()) {
    std::string list;
    for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
    return ruvo_cfg::fail(fill(tr("{folder} is not a complete RUVO 2 installation (missing: {missing}); choose the "
                                  "original game's folder under Setup"),
                               {{"folder", config.root}, {"missing", list}}),
                          ruvo_cfg::ErrorKind::NotFound);
  }
  return folder;
}

std::optional<fs::path> find_game(std::string_view configured) {
  std::vector<fs::path> candidates;
  const std::optional<fs::path> program = launcher_program();
  const fs::path program_folder = program ? program->parent_path() : fs::path();
  if (!program_folder.empty()) candidates.push_back(program_folder / "kelvara");
  if (auto t = ruvo_cfg::trim(configured); !t.empty() && named_kelvara(fs::path(std::string(t)))) {
    candidates.emplace_back(std::string(t));
  }
  if (const char* bin = std::getenv("KELVARA_BIN")) candidates.emplace_back(bin);
  if (!program_folder.empty()) {
    for (const fs::path& folder : folder_and_above(program_folder, 7)) {
      candidates.push_back(folder / "kelvara");
      candidates.push_back(folder / "kelvara.exe");
      candidates.push_back(folder / "target" / "release" / "kelvara");
      candidates.push_back(folder / "target" / "release" / "kelvara.exe");
      candidates.push_back(folder / "Resources" / "kelvara");
    }
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec && !cwd.empty() && runs_from_build_tree(program_folder)) {
      for (const fs::path& folder : folder_and_above(cwd, 4)) candidates.push_back(folder / "target" / "release" / "kelvara");
    }
  }
  candidates.push_back(data_dir() / "kelvara");
  for (fs::path& c : candidates) {
    if (is_program(c)) return std::move(c);
  }
  return std::nullopt;
}

std::optional<fs::path> game_binary() { return find_game(load_config().game); }

void forget_found_root() {
  std::lock_guard hold(found_lock);
  found.reset();
}

std::optional<fs::path> launcher_program() {
  {
    std::lock_guard hold(program_lock);
    if (pretending) return pretended_program;
  }
  return ruvo_cfg::running_program();
}

void set_launcher_program_for_tests(const fs::path& program) {
  std::lock_guard hold(program_lock);
  pretending = true;
  pretended_program = program.empty() ? std::nullopt : std::optional<fs::path>(program);
}

void reset_launcher_program_for_tests() {
  std::lock_guard hold(program_lock);
  pretending = false;
  pretended_program.reset();
}

}  // namespace ruvo_launcher_lib
