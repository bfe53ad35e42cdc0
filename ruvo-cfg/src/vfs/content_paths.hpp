// Internal helpers shared by the content-root modules. Inside them a path is
// carried as its normal text (see `normal`): equal paths have equal texts, so
// comparing, hashing and stepping down or up a folder are plain string work.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_cfg::detail {

namespace fs = std::filesystem;

// The components of a path's text: "/" for the root of an absolute path, then
// each name; empty and "." parts are dropped. Views into `native`.
std::vector<std::string_view> path_parts(std::string_view native);

// The path's text with repeated and trailing separators and "." parts
// removed. A view into the path when it is already in that form, else into
// `scratch`.
std::string_view path_key(const fs::path& path, std::string& scratch);
std::string normal(const fs::path& path);

// One name down ("a" + "b" = "a/b", "/" + "b" = "/b", "" + "b" = "b").
void push_name(std::string& path, std::string_view name);
// One name up; "/" and "" stay as they are.
void pop_name(std::string& path);
// Whether the path lies at or below the root, component by component.
bool holds(std::string_view root, std::string_view path);
// The deepest root holding the path, the last of equally deep ones; npos for none.
std::size_t owner_index(std::string_view path, std::span<const std::string> roots);
// The names of `path` below `root` (which holds it), as raw text.
std::vector<std::string_view> names_below(std::string_view path, std::string_view root);
// The same as UTF-8 text, invalid sequences replaced.
std::vector<std::string> text_names_below(std::string_view path, std::string_view root);

// The roots as this thread last saw them, refreshed when they changed. The
// snapshot is this thread's own, so holding it costs no shared write.
struct RootSet {
  std::vector<fs::path> paths;
  std::vector<std::string> keys;  // normal texts, in the same order
};
std::shared_ptr<const RootSet> roots_snapshot();

// The names filed under the name's key in the folder's listing, else under
// the first of its code-page variants that the folder has; null when none.
// Valid until this thread's next call into the listing cache.
const std::vector<std::string>* listed_names(std::string_view folder, std::string_view name);

// Forgets every cached listing (the generation has already moved).
void forget_listings();

// The folder walk on normal texts; `within` limits "..".
std::optional<std::string> walk_within(std::string current, std::span<const std::string_view> components,
                                       const std::string* within);
// The walk with ".." held at the root holding `base` among the roots.
std::optional<std::string> walk_existing(std::string base, std::span<const std::string_view> components,
                                         const RootSet& roots);

}  // namespace ruvo_cfg::detail
