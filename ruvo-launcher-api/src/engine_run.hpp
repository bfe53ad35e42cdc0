// Running the engine program once and waiting for it, for the commands that
// need one answer of it. Internal to the command API.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_api::detail {

struct Captured {
  std::string out;
  std::string err;
  bool timed_out = false;  // the limit passed: the program was killed, the outputs are cut
};

// Runs `program` with `args`, the launcher's environment with `set` laid over
// it ("NAME=value" each), standard input empty and closed, and both outputs
// captured whole. Waits for the end, at most `limit` (then the program is
// killed and reaped); the exit status is not looked at. The error is the
// system's reason when the program cannot be started.
ruvo_cfg::Result<Captured> run_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& set, std::chrono::milliseconds limit);

struct Shared {
  std::optional<int> exit_code;  // none when a signal ended it
  bool timed_out = false;        // the limit passed: the program was killed
};

// Runs `program` sharing the launcher's standard input, output and error and
// waits for it, at most `limit` (then it is killed and reaped).
ruvo_cfg::Result<Shared> run_sharing(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     std::chrono::milliseconds limit);

}  // namespace ruvo_launcher_api::detail
