// Any bytes as an inbox item's install record, and any paths an install adds
// to it. The record written back holds each plain path once, exactly as it
// reads again (no control character, no blank at either end); and when the
// item is deleted, only what the record names leaves the game folders:
// nothing outside the content folder, nothing under Mods, no folder the
// record does not name.
//
// The input is read as text in which a byte from 0x80 up stands for one of a
// few words of paths (so that short inputs reach real folders), and split at
// NUL bytes: the old record's text first, then the new paths.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/install/housekeeping.hpp"
#include "ruvo_launcher_lib/install/placing.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;

fs::path root;

// What a content folder holds before the item goes, and one file beside it.
constexpr std::array<std::string_view, 5> kPlaces = {"Vehicles/A/a.bus", "Vehicles/B/b.bus", "Sceneryobjects/S/s.sco",
                                                     "maps/M/global.cfg", "Mods/installed/Other/o.txt"};

void remove_root() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

void put(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

constexpr std::array<std::string_view, 20> kWords = {"Vehicles", "A",   "B",      "a.bus", "Sceneryobjects", "S", "maps",
                                                     "M",        "Mods", "installed", "Other", "/",            "..", ".",
                                                     " ",        "\n",  "\r",      "\\",  ":",             "\x7F"};

std::string expanded(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out += kWords[b % kWords.size()];
    }
  }
  return out;
}

std::vector<std::string> split(std::string_view text, char at) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t end = text.find(at);
    out.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "fuzz-record-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  root = pattern;
  std::atexit(remove_root);
  ::setenv("HOME", root.c_str(), 1);
  put(root / "outside" / "keep.txt", "keep");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path content = root / "C";
  fs::remove_all(content);
  for (std::string_view place : kPlaces) put(content / place, "x");
  const std::string text = expanded(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::size_t cut = text.find('\0');
  const fs::path record = content / "Mods" / ".installed-records" / "Item.zip.txt";
  put(record, std::string_view(text).substr(0, cut));
  const std::vector<std::string> added =
      cut == std::string::npos ? std::vector<std::string>{} : split(std::string_view(text).substr(cut + 1), '\0');

  install::note_installed(content, "Item.zip", added);

  std::vector<std::string> lines;
  if (fs::exists(record)) {
    const std::string written = slurp(record);
    if (written.empty() || written.back() != '\n') std::abort();
    lines = split(written, '\n');
    const std::set<std::string> once(lines.begin(), lines.end());
    if (once.size() != lines.size()) std::abort();
    // Each line is one whole path that was given, or one the old record held.
    std::set<std::string> given(added.begin(), added.end());
    for (const std::string& old : split(std::string_view(text).substr(0, cut), '\n')) {
      given.insert(std::string(ruvo_cfg::trim(old)));
    }
    for (const std::string& line : lines) {
      if (line.empty() || ruvo_cfg::trim(line) != line || !install::check_installed_rel(line)) std::abort();
      if (!given.contains(line)) std::abort();
    }
  }

  // The item was never put in Mods/installed: it counts as deleted.
  (void)install::uninstall_removed(content);
  if (slurp(root / "outside" / "keep.txt") != "keep") std::abort();
  const auto named = [&](std::string_view place) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return place == line || (place.size() > line.size() && place.starts_with(line) && place[line.size()] == '/');
    });
  };
  for (std::string_view place : kPlaces) {
    if (!fs::exists(content / place) && (place.starts_with("Mods/") || !named(place))) std::abort();
  }
  return 0;
}
