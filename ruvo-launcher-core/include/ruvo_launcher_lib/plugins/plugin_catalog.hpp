// Plugins installed from the downloadable plugin catalogue: the catalogue
// document and the rules its entries must pass, the marker the catalogue
// leaves in each plugin folder it installs, and installing, updating and
// removing such a folder with the player's saved data kept across updates.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::plugin_catalog {

// The marker the catalogue writes into each plugin folder it installs.
inline constexpr std::string_view kMarker = ".catalog.json";

// Bounds of the catalogue's files (each) and of all files of one entry.
inline constexpr std::uint64_t kMaxFileBytes = 2097152;
inline constexpr std::uint64_t kMaxEntryBytes = 10485760;

struct FileRef {
  std::string path;  // inside the plugin's folder, "/" between the parts
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

struct Entry {
  std::string id;
  std::string name;
  std::string author;
  std::string version;
  std::string description;
  std::string license;
  std::vector<std::string> tags;
  std::optional<std::string> homepage;
  std::optional<std::string> min_game;  // carried through, not enforced
  std::uint64_t bytes = 0;              // carried through, not enforced
  std::vector<FileRef> files;

  // The entry as the catalogue writes it: every field, `homepage` and
  // `min_game` only when given.
  [[nodiscard]] nlohmann::json to_json() const;
};

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const Version&) const = default;
};

// The accepted entries of a catalogue document in document order: unreadable,
// refused and repeated entries are left out silently. Fails when the document
// itself does not read ("the plugin catalog cannot be read", caused by the
// reader's message) or is of a newer format.
ruvo_cfg::Result<std::vector<Entry>> parse(std::string_view text);

// None when the entry passes every rule, else one word: "id", "text",
// "files", "file" or "size".
std::optional<std::string_view> problem(const Entry& entry);

// 2 to 40 characters of a-z, 0-9 and "-", not beginning with "-".
bool id_ok(std::string_view id);

// Three dot-separated unsigned decimal numbers, white space around allowed.
std::optional<Version> version(std::string_view text);

// Non-empty parts of ASCII letters, digits, ".", "_" and "-", none beginning with ".".
bool path_ok(std::string_view path);

// Whether a top-level item of a plugin folder is the player's saved data.
bool is_saved(std::string_view name, bool is_folder);

// The version the catalogue recorded when it installed `plugins_dir`/`id`:
// the marker's "version" when the marker is a JSON object whose "id" is
// exactly `id`; none otherwise (missing, unreadable or broken marker, another
// id, no text version).
std::optional<std::string> installed(const std::filesystem::path& plugins_dir, std::string_view id);

// The content folder's "plugins" folder (any ASCII case; the content folder
// joined with "plugins" when it has none). Fails without a content folder.
ruvo_cfg::Result<std::filesystem::path> plugins_dir();

// `plugins_dir` for a change: also fails when the content folder is the
// original installation, which is never written.
ruvo_cfg::Result<std::filesystem::path> plugins_dir_to_change();

// The names of a folder's saved-data items: "data" and "data.save.lua"
// first, then the others, each group in byte order.
std::vector<std::string> saved(const std::filesystem::path& folder);

// What of an earlier version's folder is the player's and goes over to the
// version `entry` installs: its saved-data items, less those the entry ships
// itself (a folder "data.before-update" may be shipped), whose new copy
// replaces the earlier version's.
std::vector<std::string> carried(const std::filesystem::path& folder, const Entry& entry);

// `folder`/`name` when nothing is there, else the first free
// "data.before-update[-N]" name, keeping a ".save.lua" ending.
std::filesystem::path free_name(const std::filesystem::path& folder, std::string_view name);

// Address in, the body's bytes or the download's error out.
using Fetch = std::function<ruvo_cfg::Result<std::string>(const std::string& address)>;

// Installs or updates `plugins`/`entry.id` from the files below `files_base`
// (followed by "/{id}/{path}"), each checked against its size and digest.
// A failure leaves the plugin folder as it was. Holds the catalogue's lock.
ruvo_cfg::Result<void> install(const std::filesystem::path& plugins, const Entry& entry, const Fetch& fetch,
                               std::string_view files_base);

// Deletes a plugin folder the catalogue installed, saved data included.
// Holds the catalogue's lock.
ruvo_cfg::Result<void> remove(const std::filesystem::path& plugins, std::string_view id);

// Repairs an update of `entry.id` cut off between its renames (a step of
// `install`, which installs `entry` next).
ruvo_cfg::Result<void> recover(const std::filesystem::path& plugins, const Entry& entry);

// The staging and old folders of an id, beside the plugins folder.
std::filesystem::path staging_dir(const std::filesystem::path& plugins, std::string_view id);
std::filesystem::path old_dir(const std::filesystem::path& plugins, std::string_view id);

}  // namespace ruvo_launcher_lib::plugin_catalog
