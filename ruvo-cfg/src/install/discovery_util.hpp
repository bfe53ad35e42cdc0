// Small helpers shared by the installation search, the content folder and the
// own input files. Internal to ruvo_cfg.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "ruvo_cfg/walk.hpp"

namespace ruvo_cfg::detail {

// `relative` ('/' between components) found below `base` by the folder walk,
// letter case ignored.
inline std::optional<std::filesystem::path> resolve_ci(const std::filesystem::path& base,
                                                       std::string_view relative) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= relative.size();) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    if (slash > start) parts.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return walk::resolve_existing(base, parts);
}

inline bool same_ascii_nocase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace ruvo_cfg::detail
