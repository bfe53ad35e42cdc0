// Running the engine program once and waiting for it, for the commands that
// need one answer of it. Internal to the command API.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_api::detail {

struct Captured {
  std::string out;
  std::string err;
};

// Runs `program` with `args`, the launcher's environment with `set` laid over
// it ("NAME=value" each), standard input empty and closed, and both outputs
// captured whole. Waits for the end; the exit status is not looked at. The
// error is the system's reason when the program cannot be started.
ruvo_cfg::Result<Captured> run_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& set);

// Runs `program` sharing the launcher's standard input, output and error and
// waits for it: its exit code, none when a signal ended it.
ruvo_cfg::Result<std::optional<int>> run_sharing(const std::filesystem::path& program,
                                                 const std::vector<std::string>& args);

}  // namespace ruvo_launcher_api::detail
