// The folder walk: follows game-path components below a folder with letter
// case ignored and code-page variants accepted, trying every on-disk name of
// the same key until one leads on.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace ruvo_cfg::walk {

namespace fs = std::filesystem;

// Walks from `base`; ".." never climbs above `within` (no limit when null).
// Every named component of the answer was found in its folder's listing;
// the base itself is not tested.
std::optional<fs::path> resolve_within(const fs::path& base, std::span<const std::string_view> components,
                                       const fs::path* within);

// Walks from `base`, with ".." held at the content root that holds the base.
std::optional<fs::path> resolve_existing(const fs::path& base, std::span<const std::string_view> components);

// One ".." step: drops the last component unless `current` equals `within`.
void pop_within(fs::path& current, const fs::path* within);

}  // namespace ruvo_cfg::walk
