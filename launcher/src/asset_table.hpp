// The generated table of the page's files (see tools/pack_assets.cpp). Each
// program links one generated table; entries are sorted by path.
#pragma once

#include <cstddef>

namespace kelvara_launcher_app::assets {

struct Entry {
  const char* path;  // relative, "/" between names, no leading "/"
  std::size_t offset;
  std::size_t compressed;
  std::size_t size;
};

extern const unsigned char* const table_bytes;
extern const Entry table[];
extern const std::size_t table_size;

}  // namespace kelvara_launcher_app::assets
