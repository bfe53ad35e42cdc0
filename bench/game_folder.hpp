// The files and folders that make a folder a game installation to the
// launcher's search, written into a generated one.
#pragma once

#include <filesystem>
#include <string_view>

#include "ruvo_cfg/install_search.hpp"
#include "ruvo_testing/content.hpp"

namespace bench {

inline void write_essentials(const std::filesystem::path& game) {
  for (const std::string_view essential : ruvo_cfg::install_search::kEssentials) {
    const std::filesystem::path p = game / essential;
    if (essential.find('.') == std::string_view::npos) {
      std::filesystem::create_directories(p);
    } else {
      ruvo_testing::content::write_bytes(p, "[name]\r\nEssential\r\n");
    }
  }
}

}  // namespace bench
