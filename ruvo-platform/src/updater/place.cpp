// Where the running program lives, which places must not be replaced, and the
// path helpers the swap shares with the side-by-side versions.
#include <unistd.h>

#include <array>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/install.hpp"
#include "utf8_check.hpp"

namespace ruvo_platform::updater {

namespace fs = std::filesystem;

namespace {

// Works out which folder an update may change, starting from the path of the running executable.
// running_program reads that path, program_path strips the marks an update leaves on it, and
// install_place_for refuses development builds and temporary copies before it names the install
// folder. old_of and aside_of build the names that replaced items move to. The mark ties the two
// halves together: what they append, program_path must be able to take off again.
constexpr std::string_view kAsideMark = ".old-update";

// The path's bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // Near the end substr gives fewer than n bytes, so a cut-off character fails the size test.
    // Bad input is replaced byte by byte: a lone E2 82 becomes two replacement characters.
    const std::string_view seq = s.substr(i, n);
    if (seq.size() == n && detail::valid_utf8(seq)) {
      out += seq;
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

bool ends_with_app(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return tail[0] == '.' && lower(tail[1]) == 'a' && lower(tail[2]) == 'p' && lower(tail[3]) == 'p';
}

std::optional<fs::path> running_program() {
  static std::once_flag once;
  static std::optional<fs::path> found;
  // Read once per process; a failed lookup is kept too, and later calls then return none.
  std::call_once(once, [] {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    fs::path resolved = fs::canonical(p, ec);
    // When the running file has been deleted, the link's text ends in " (deleted)" and canonical
    // fails on it. The raw text is used then, and program_path trims it.
    found = program_path(ec ? p : resolved);
  });
  return found;
}

}  // namespace

std::string short_path(const fs::path& path) {
  const std::string text = lossy_text(path.native());
  std::vector<std::size_t> starts;  // where each character begins
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so counting the others counts characters
    // and the cut below never splits one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  if (starts.size() <= 48) return text;
  // A path of 60 characters keeps its last 46, from index 14 on, after three dots.
  return "..." + text.substr(starts[starts.size() - 46]);
}

fs::path program_path(const fs::path& path) {
  std::string text = lossy_text(path.native());
  const std::string original = text;
  constexpr std::string_view kDeleted = " (deleted)";
  if (text.ends_with(kDeleted)) text.resize(text.size() - kDeleted.size());
  // Loops because marks can pile up over several updates.
  while (text.ends_with(kAsideMark)) {
    text.resize(text.size() - kAsideMark.size());
    std::size_t i = text.size();
    while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') --i;
    // Undoes the numbered form of aside_of: "/a/kelvara.2.old-update" loses the mark, then ".2",
    // and ends as "/a/kelvara". Digits without a dot before them belong to the name and stay.
    if (i < text.size() && i >= 2 && text[i - 1] == '.') text.resize(i - 1);
  }
  // With nothing stripped the caller's path is returned, so its bytes are kept even where they are
  // not valid UTF-8.
  if (text == original) return path;
  return fs::path(text);
}

bool is_dev_build(const fs::path& program) {
  std::vector<std::string_view> segments;
  const std::string& text = program.native();
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/' || text[i] == '\\') {
      if (i > from) segments.emplace_back(text.data() + from, i - from);
      from = i + 1;
    }
  }
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    // The two names must be neighbours, as in /home/u/app/target/release/kelvara.
    if (segments[i] == "target" && (segments[i + 1] == "debug" || segments[i + 1] == "release")) return true;
  }
  // CMake writes no cache tag; its build trees hold CMakeCache.txt at the top.
  std::error_code ec;
  fs::path folder = program.parent_path();
  // Looks at the program's own folder and up to seven above it; the root is its own parent, which
  // ends the climb early.
  for (int depth = 0; depth < 8 && !folder.empty(); ++depth) {
    if (fs::is_regular_file(folder / "CMakeCache.txt", ec)) return true;
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return false;
}

ruvo_cfg::Result<Place> install_place_for(const fs::path& program) {
  using ruvo_cfg::Error;
  if (is_dev_build(program)) {
    return tl::unexpected(Error{fmt::format(
        "this is a development build ({}); update it from its sources and build it again with the tools that built it",
        short_path(program))});
  }
  if (program.native().find("/AppTranslocation/") != std::string::npos) {
    return tl::unexpected(Error{
        "macOS runs Kelvara from a temporary read-only copy. Move Kelvara.app into your Applications folder (or any "
        "folder), start it from there and update again"});
  }
  Place place;
  place.exe = program;
  // The innermost bundle wins. For /Applications/Kelvara.app/Contents/MacOS/kelvara the bundle is
  // Kelvara.app and the install folder /Applications, so the bundle is replaced as a whole.
  for (fs::path p = program; !p.empty(); p = p.parent_path()) {
    if (ends_with_app(p.filename().native())) {
      place.bundle = p;
      break;
    }
    if (p == p.parent_path()) break;
  }
  const fs::path around = place.bundle ? *place.bundle : program;
  // A bare relative name or the root itself has no folder in which items could be swapped.
  if (!around.has_parent_path() || around.parent_path() == around || !around.has_relative_path()) {
    return tl::unexpected(Error{fmt::format("no folder around {}", lossy_text(program.native()))});
  }
  place.install_dir = around.parent_path();
  return place;
}

ruvo_cfg::Result<Place> install_place() {
  const std::optional<fs::path> program = running_program();
  if (!program) return tl::unexpected(ruvo_cfg::Error{"the program's own path is not known"});
  return install_place_for(*program);
}

fs::path download_dir() {
  const fs::path dir = services::data_dir().value_or(fs::path()) / "updates";
  std::error_code ec;
  // An error is passed over here; a caller notices when it cannot open a file in the folder.
  fs::create_directories(dir, ec);
  return dir;
}

fs::path old_of(const fs::path& path) {
  fs::path out = path;
  out += std::string(kAsideMark);
  return out;
}

void remove_any(const fs::path& path) {
  std::error_code ec;
  // remove_all removes a link itself, never what it points to.
  fs::remove_all(path, ec);
}

namespace {
bool free_slot(const fs::path& p) {
  std::error_code ec;
  // symlink_status sees the link itself, so a dangling link still counts as taken.
  return !fs::exists(fs::symlink_status(p, ec));
}
}  // namespace

// Deletes what an earlier update left under the name before reusing it. If that cannot be removed,
// ".2.old-update" up to ".99.old-update" are tried; when all are taken the first name is returned,
// so the result is not certain to be free.
fs::path aside_of(const fs::path& path) {
  const fs::path first = old_of(path);
  remove_any(first);
  if (free_slot(first)) return first;
  for (int n = 2; n <= 99; ++n) {
    fs::path candidate = path;
    candidate += fmt::format(".{}{}", n, kAsideMark);
    remove_any(candidate);
    if (free_slot(candidate)) return candidate;
  }
  return first;
}

fs::path target_of(std::string_view name, const Place& place) {
  // The archive's bundle goes to the path of the running one, whatever that is called, so a
  // renamed Kelvara.app is replaced and not joined by a second copy.
  if (place.bundle && ends_with_app(name)) return *place.bundle;
  return place.install_dir / std::string(name);
}

}  // namespace ruvo_platform::updater
