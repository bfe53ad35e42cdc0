// How the timetable files' names become texts and keys. Internal.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ruvo_timetable::detail {

// The path as UTF-8 text, bytes that are not UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The file name without its last extension, as text; empty without a file name.
std::string stem_text(const std::filesystem::path& path);

// The extension without its dot, ASCII letters lower-cased; empty when there is
// none or it is not UTF-8.
std::string extension_key(const std::filesystem::path& path);

// Unicode upper case of UTF-8 text (ASCII without leaving the fast path).
std::string unicode_upper(std::string_view text);

// Whether the path names a file at all ("", "/" and "dir/" do not).
bool has_file_name(const std::filesystem::path& path);

}  // namespace ruvo_timetable::detail
