// Paths as text for the player and for JSON, and the component-wise prefix
// test. Internal to the launcher core.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_launcher_lib::detail {

// The bytes as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

inline std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

// Whether `path` lies at or below `prefix`, compared component by component
// (repeated separators and "." components make no difference).
bool starts_with_components(const std::filesystem::path& path, const std::filesystem::path& prefix);

using ruvo_cfg::ascii_lower;

}  // namespace ruvo_launcher_lib::detail
