// The launcher core's content folder and the content roots: the folder that
// the engine sees in front of the original installation, the zip archives
// dropped into its "Archives" folder, and the original installation itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

namespace fs = std::filesystem;

// The content folder (RUVO_CONTENT, else beside the engine program, else data
// folder/"content"), laid out unless it is read-only (below); the first call
// that finds one registers the content roots. None without RUVO_CONTENT and
// engine program. Never fails.
std::optional<fs::path> content_dir();

// Whether the launcher must write nothing into this content folder: it is the
// original installation itself (RUVO_CONTENT naming it). The clash is logged
// once per folder; such a folder is still read as a content root.
bool read_only_content(const fs::path& content);

// Mounts the zip files of content/"Archives" that are not mounted yet, in path order.
void mount_archives(const fs::path& content);

// Mounts one zip file and adds it as a root just before the original
// installation (at the end while there is none). Failures are logged.
void mount_archive(const fs::path& zip);

// The roots in search order: content folder, its archives (by path, those
// whose file still exists), the original installation when it is complete.
std::vector<fs::path> bases();

// Whether the path lies inside the content folder (component by component).
bool in_content(const fs::path& path);

// The game path in the first root that has it, else its place in the original
// installation; the error of `root` when there is no usable game folder.
ruvo_cfg::Result<fs::path> resolve_content(std::string_view game_path);

// The start-up clean-up: an update's exchange of the program's files that a
// killed launcher left half done is finished or undone; the launcher's own
// temporary files that no running writer owns (their process has ended, or
// they are older than an hour) and earlier installs' leftovers go; each
// removal is logged.
void cleanup();

// Tests only: let the next content_dir register the roots again.
void reset_registration_for_tests();

}  // namespace ruvo_launcher_lib
