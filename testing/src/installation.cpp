/*
 * Builds small synthetic installations, copies them with other letter case and turns a folder tree
 * into text for comparison. The list of essentials drives make_installation, which creates each
 * one as a folder or a file and then adds the test's own files. Taking tree_snapshot before and
 * after an operation shows whether it changed names, contents, link targets or times.
 */
#include "ruvo_testing/installation.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "ruvo_testing/fixtures.hpp"

namespace ruvo_testing {

namespace {

// Folders among the essentials; everything else is a file.
bool is_folder_essential(const std::string& e) { return e.find('.') == std::string::npos; }

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters and the
// slashes stay as they are.
std::string in_case(std::string s, LetterCase c) {
  for (char& ch : s) {
    if (c == LetterCase::Lower && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (c == LetterCase::Upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return s;
}

}  // namespace

const std::vector<std::string>& installation_essentials() {
  static const std::vector<std::string> list{
      "Ruvo.exe",         "maps/Haselmark/global.cfg", "maps/Kossfeld-Nord/global.cfg", "Vehicles/Brakel_DX4",
      "Vehicles/Brakel_DX6", "Vehicles/Brakel_LF",   "Sceneryobjects",                "Splines",
      "Texture",          "Fonts",                     "Humans",                        "Weather",
      "Inputs",           "envir.cfg"};
  return list;
}

fs::path make_installation(const fs::path& folder, const InstallationSpec& layout) {
  fs::create_directories(folder);
  for (const auto& e : installation_essentials()) {
    // omit is compared with the spelling in the list, before the letter case is applied.
    if (std::find(layout.omit.begin(), layout.omit.end(), e) != layout.omit.end()) continue;
    const fs::path p = folder / in_case(e, layout.letter_case);
    if (is_folder_essential(e)) {
      fs::create_directories(p);
    } else {
      // The text holds the name as listed, so the contents are the same for every letter case.
      // write_file creates the parent folders.
      write_file(p, "[synthetic " + e + "]\r\n");
    }
  }
  // Written last and with their names unchanged, so an entry here can replace the content of an
  // essential file of the same path.
  for (const auto& [rel, content] : layout.files) write_file(folder / rel, content);
  return folder;
}

// Only names directly in the folder change case; everything deeper keeps its spelling. Symbolic
// links are copied as links.
fs::path copy_installation(const fs::path& from, const fs::path& to, LetterCase top) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    const fs::path target = to / in_case(entry.path().filename().string(), top);
    fs::copy(entry.path(), target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  return to;
}

// Gives one line per entry, such as "maps/" for a folder or "envir.cfg" followed by its content,
// each with its modification time in clock ticks. A folder that cannot be opened gives an empty
// text.
std::string tree_snapshot(const fs::path& folder) {
  std::vector<std::string> lines;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    std::string line = fs::relative(p, folder).generic_string();
    // Asks about the entry itself, so a link is recorded by its target text and is not read
    // through.
    auto status = it->symlink_status();
    if (fs::is_symlink(status)) {
      line += " -> " + fs::read_symlink(p).string();
    } else if (fs::is_directory(status)) {
      line += "/";
    } else {
      line += " " + read_file(p);
    }
    // last_write_time follows links, so a dangling link fails here and its line goes without a
    // time.
    std::error_code time_ec;
    auto t = fs::last_write_time(p, time_ec);
    if (!time_ec) line += " @" + std::to_string(t.time_since_epoch().count());
    lines.push_back(std::move(line));
  }
  // The iteration order of a folder is unspecified; sorting makes two snapshots comparable.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

}  // namespace ruvo_testing
