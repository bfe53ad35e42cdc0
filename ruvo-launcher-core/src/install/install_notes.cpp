// The install record of an inbox item: what it put where, kept so that the
// item's files can be taken out again when the item is deleted.
#include <sys/stat.h>

#include <algorithm>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/install/placing.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"

namespace ruvo_launcher_lib::install {

namespace fs = std::filesystem;

namespace {

bool still_there(const fs::path& content, std::string_view rel) {
  struct stat st {};
  return ::stat((content / std::string(rel)).c_str(), &st) == 0;
}

// An item is one entry of the Mods folder: a plain file or folder name.
bool plain_item_name(std::string_view item) {
  return !item.empty() && item != "." && item != ".." && item.find('/') == std::string_view::npos &&
         item.find('\0') == std::string_view::npos;
}

}  // namespace

void note_installed(const fs::path& content, std::string_view item, const std::vector<std::string>& paths) {
  if (!plain_item_name(item)) return;
  const fs::path folder = content / "Mods" / ".installed-records";
  const fs::path record = folder / (std::string(item) + ".txt");
  std::vector<std::string> lines;
  // Only plain content-relative paths are kept: a line is joined to the content
  // folder, and an absolute or climbing one would point elsewhere. A path must
  // read back as it was written: no control character (a line feed would make
  // two lines of it), no blank at either end (lines are read trimmed).
  const auto keep = [&](std::string_view rel) {
    return check_installed_rel(rel).has_value() && ruvo_cfg::trim(rel) == rel &&
           std::find(lines.begin(), lines.end(), rel) == lines.end();
  };
  if (auto earlier = read_if_present(record); earlier && *earlier) {
    std::string_view text = **earlier;
    while (!text.empty()) {
      const std::size_t lf = text.find('\n');
      const std::string_view line = ruvo_cfg::trim(text.substr(0, lf));
      text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
      if (!line.empty() && keep(line) && still_there(content, line)) lines.emplace_back(line);
    }
  }
  for (const std::string& p : paths) {
    if (keep(p)) lines.push_back(p);
  }
  if (lines.empty()) {
    std::error_code ignored;
    fs::remove(record, ignored);
    return;
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  (void)write_replacing(record, text);
}

}  // namespace ruvo_launcher_lib::install
