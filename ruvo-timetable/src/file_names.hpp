// How the timetable files' names become texts and keys. They work on the
// name's bytes, as the loads meet thousands of names per map. Internal.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ruvo_timetable::detail {

// The path as UTF-8 text, bytes that are not UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The last component of a path's bytes; empty for "", "dir/", "." and "..".
std::string_view file_name(std::string_view native);

// The file name without its last extension, as text; empty without a file name.
// A leading dot starts no extension (".ttp" is a stem).
std::string stem_text(std::string_view name);
inline std::string path_stem_text(const std::filesystem::path& path) { return stem_text(file_name(path.native())); }

// The extension of a file name without its dot, ASCII letters lower-cased;
// empty when there is none or it is not UTF-8.
std::string extension_key(std::string_view name);
inline std::string path_extension_key(const std::filesystem::path& path) {
  return extension_key(file_name(path.native()));
}

// Unicode upper case of UTF-8 text (ASCII without leaving the fast path).
std::string unicode_upper(std::string_view text);

}  // namespace ruvo_timetable::detail
