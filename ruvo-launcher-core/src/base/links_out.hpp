// Where a write below one of the launcher's own folders really lands. A
// folder on the way may be a symbolic link (a player's `Vehicles` pointing at
// the original installation, a map folder linked into it); such a link is
// followed only while it leads back inside. Internal to the launcher core.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::detail {

// The first entry on the way from `base` (excluded) to `base`/`rel` (every
// "/"-separated part, the last included) that is a symbolic link whose
// target, links resolved, does not lie inside `base` (resolved too); a link
// that leads nowhere counts as leading out. None when every link on the way
// stays inside, or the way ends at a part that does not exist.
std::optional<std::filesystem::path> link_leading_out(const std::filesystem::path& base, std::string_view rel);

// The refusal that names such a link and where it leads.
ruvo_cfg::Error link_out_error(const std::filesystem::path& link);

}  // namespace ruvo_launcher_lib::detail
