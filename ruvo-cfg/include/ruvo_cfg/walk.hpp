// The folder walk: follows game-path components below a folder with letter
// case ignored and code-page variants accepted, trying every on-disk name of
// the same key until one leads on.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// The entry `name` directly in `folder` (a game folder in a content root, say)
// in every spelling it has there, the exact one first: installations copied
// from Windows disks spell "Vehicles" or "maps" in any case. The name as
// written when the folder holds none, so a caller can still say where it looked.
std::vector<fs::path> spellings(const fs::path& folder, std::string_view name);

// `relative` ('/' between names) below `folder` as the disk spells it: the
// whole path where it exists, else each name that exists in its on-disk case
// and the rest as written. Where the launcher creates a game folder, it takes
// the case already there instead of adding a second folder beside it.
fs::path as_on_disk(const fs::path& folder, std::string_view relative);

}  // namespace ruvo_cfg::walk
