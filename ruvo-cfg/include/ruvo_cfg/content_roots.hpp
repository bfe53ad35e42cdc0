// The ordered content roots (content folder, mounted archives, original
// installation), the announcement of content changes, and the lookups that
// take every root into account. An earlier root wins wherever order matters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo_cfg {

namespace fs = std::filesystem;

// Two paths are equal when their components are: repeated separators, a
// trailing separator and "." components make no difference; letter case does.
bool paths_equal(const fs::path& a, const fs::path& b);
// A text that two paths share exactly when `paths_equal` holds for them, so a
// map keyed by it compares its keys component by component.
std::string path_key_text(const fs::path& path);
// The path's bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string path_text(const fs::path& path);

// A copy of the roots, in order.
std::vector<fs::path> content_roots();
// Appends the root unless an equal one is registered (then nothing happens).
void add_content_root(fs::path root);
// Inserts the root just before the first root equal to `before`, or at the
// end when there is none; nothing happens when an equal root is registered.
void add_content_root_before(fs::path root, const fs::path& before);
// Removes every root equal to `root`; announces a change even when none was.
void remove_content_root(const fs::path& root);

// Announces that content was written: raises the generation, then forgets
// every cached folder listing.
void content_changed();
// Raised by one at every content_changed; caches of content compare it with
// the value they were filled at.
std::uint64_t content_generation();

// For tests: drops every root and announces a change, so that no cached
// answer of an earlier test survives.
void reset_content_roots();

// The deepest root that holds the path (component by component); among
// equally deep ones the last. Null when none holds it.
const fs::path* owner_root(const fs::path& path, std::span<const fs::path> roots);

// A Windows-style game path cut into components: white space trimmed, split
// at '/' and '\', drives, "." and empty parts dropped, trailing dots (and on
// the last part blanks) removed. The views point into `game_path`.
std::vector<std::string_view> windows_components(std::string_view game_path);

// The first root holding the game path, and the path found there.
std::optional<std::pair<fs::path, fs::path>> find_in_roots(std::string_view game_path);
// The folder the game path names in each root that has it, in root order.
std::vector<fs::path> content_dirs(std::string_view game_path);
// The entries of those folders; of names with the same key the earliest root's wins.
std::vector<fs::path> read_dir_merged(std::string_view game_path);
// The folder's place in every root where it is an existing folder; the
// folder alone when it lies under no root or no root has it.
std::vector<fs::path> mirrored_dirs(const fs::path& folder);

}  // namespace ruvo_cfg
