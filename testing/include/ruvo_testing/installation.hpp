// A small synthetic Ruvo 2 installation for tests: the fourteen things every
// original installation holds, in a chosen letter case, plus whatever files a
// test asks for. Never a file of the real game.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ruvo_testing {

namespace fs = std::filesystem;

enum class LetterCase { AsShipped, Lower, Upper };

struct InstallationSpec {
  LetterCase letter_case = LetterCase::AsShipped;
  // Essentials (as shipped, e.g. "envir.cfg") left out of the installation.
  std::vector<std::string> omit;
  // Further files: relative path ('/' between components) -> content.
  std::map<std::string, std::string> files;

  InstallationSpec& in(LetterCase c) {
    letter_case = c;
    return *this;
  }
  InstallationSpec& without(std::string essential) {
    omit.push_back(std::move(essential));
    return *this;
  }
  InstallationSpec& with_file(std::string relative, std::string content = {}) {
    files[std::move(relative)] = std::move(content);
    return *this;
  }
};

// The essentials as shipped, components separated by '/'.
const std::vector<std::string>& installation_essentials();

// Builds the installation in `folder` (created as needed) and answers `folder`.
fs::path make_installation(const fs::path& folder, const InstallationSpec& layout = {});

// A copy of an installation whose top entries ("Vehicles", "maps", "Weather",
// "HOFs", "Ruvo.exe", ...) are named in the letter case, as a player's copy
// from another disk may name them; everything below them keeps its name.
// Answers `to`.
fs::path copy_installation(const fs::path& from, const fs::path& to, LetterCase top);

// Every entry below a folder with its kind, size, content and modification
// time, one line each in path order: equal before and after proves that
// nothing below the folder was written.
std::string tree_snapshot(const fs::path& folder);

}  // namespace ruvo_testing
