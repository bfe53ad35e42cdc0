// What an ended engine's log says about its end: a crash, a disconnection by
// the multiplayer host, or nothing. Keeps no state; every call reads the log
// afresh. Everything taken from the log for a report is redacted first.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo_launcher_lib::crash {

// Only this many bytes at the end of a log are searched line by line.
inline constexpr std::size_t kWindowBytes = 65536;
// The line between the machine context and the end of the log in `tail`; the
// page splits `tail` at it, so its copy in the page's record must stay equal.
inline constexpr std::string_view kGap = "...";

struct Crash {
  std::string what;  // the crash message, redacted, at most 600 characters
  std::string tail;  // context lines, kGap, the last 150 lines (or only those), redacted
};

// The crash of the last session in the log; none when there is none or the log
// cannot be read.
std::optional<Crash> crash_of(const std::filesystem::path& log);

// The reason the multiplayer host gave for ending the last session (at most
// 300 characters, not redacted); none when there is none or the log cannot be read.
std::optional<std::string> disconnect_of(const std::filesystem::path& log);

// Whether a crash's `tail` ends while the renderer compiled or opened its
// device, with Vulkan in use.
bool died_compiling_on_vulkan(std::string_view tail);

}  // namespace ruvo_launcher_lib::crash
