// The process-wide cache of folder listings. Every entry of a folder is filed
// under its name key and under the keys of its code-page variants, so a name
// written in any case, composition or legacy code page is one hash lookup.
// Listings are built once per folder and kept until content_changed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ruvo_cfg {

struct Listing {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  // Name key -> the on-disk names of that key (raw bytes), sorted by their
  // bytes; a variant key holds the one name it came from.
  std::unordered_map<std::string, std::vector<std::string>, Hash, std::equal_to<>> names;

  // The names filed under the key, or null.
  const std::vector<std::string>* find(std::string_view key) const;
};

// The folder's listing; a folder that cannot be listed has an empty one,
// cached like any other. The listing stays valid after the cache forgets it.
std::shared_ptr<const Listing> dir_listing(const std::filesystem::path& folder);

// The on-disk names in the folder that the name stands for: those of its key,
// else those of the first of its code-page variants that the folder has. A
// name spelled exactly as on disk comes first.
std::vector<std::string> candidates_in_dir(const std::filesystem::path& folder, std::string_view name);

}  // namespace ruvo_cfg
