// The launcher's data folder in the player's home folder, its append-only log
// and the local clock.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace ruvo_launcher_lib {

namespace fs = std::filesystem;

// HOME, else USERPROFILE (an empty value counts as set), else the empty path.
fs::path home();

// home/.kelvara, created with its parents on first use (a failure is retried on
// the next call; a folder deleted after it was made is not made again).
fs::path data_dir();

// Appends "<unix seconds> <text>\n" to launcher.log in the data folder. Never fails.
void log_line(std::string_view text);

struct LocalTime {
  int year, month, day, hour, minute;
};
// The local date and time, none when the system cannot convert the clock.
std::optional<LocalTime> local_now();

// Forgets the remembered data folder. Tests only.
void reset_data_dir_for_tests();

}  // namespace ruvo_launcher_lib
