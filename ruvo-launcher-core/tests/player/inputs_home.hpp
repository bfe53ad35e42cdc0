// A test home with the launcher's input folder, a content folder's Inputs
// folder beside it (the other copy of the live files) and helpers to look at
// what lies in them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include <filesystem>
#include <string>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/player/input_profiles.hpp"
#include "ruvo_testing/installation.hpp"

class InputsHome : public CoreHome {
 protected:
  std::filesystem::path inputs() const { return data() / "Inputs"; }
  std::filesystem::path other() const { return home_.path() / "content" / "Inputs"; }
  std::filesystem::path profile(const std::string& name) const { return inputs() / "profiles" / name; }

  void profile_with(const std::string& name, const std::string& keyboard, const std::string& controller) {
    ruvo_testing::write_file(profile(name) / "keyboard.cfg", keyboard);
    ruvo_testing::write_file(profile(name) / "gamectrler.cfg", controller);
  }
  void live(const std::string& keyboard, const std::string& controller) {
    ruvo_testing::write_file(inputs() / "keyboard.cfg", keyboard);
    ruvo_testing::write_file(inputs() / "gamectrler.cfg", controller);
  }
  static std::string text(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) ? ruvo_testing::read_file(p) : "<none>";
  }
  static timespec mtime(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtim;
  }
  static void set_mtime(const std::filesystem::path& p, time_t seconds) {
    const timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), t, 0);
  }
  // Every entry below a folder (the lock file aside), one line each.
  static std::string listing(const std::filesystem::path& folder) {
    std::string out;
    std::vector<std::string> lines;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string rel = std::filesystem::relative(it->path(), folder).string();
      if (rel != ".lock") lines.push_back(rel);
    }
    std::sort(lines.begin(), lines.end());
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};
