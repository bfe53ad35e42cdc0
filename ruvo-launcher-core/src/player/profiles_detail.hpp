// What the driver profiles' sources share. Internal to the launcher core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ruvo_launcher_lib::detail {

// A drive-history record is a few hundred bytes; a bigger file in "sessions"
// is no record and is not read into memory.
inline constexpr std::uint64_t kMaxRecordBytes = 1024 * 1024;

// The whole entry `name` of the open folder when it is a regular file (a link
// to one included) of at most kMaxRecordBytes; none otherwise. A named pipe or
// a folder is never opened.
std::optional<std::string> read_record_at(int dir_fd, const char* name);

// 64-bit sums and products that stop at the limits instead of wrapping.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);
std::int64_t saturating_mul(std::int64_t a, std::int64_t b);

}  // namespace ruvo_launcher_lib::detail
