// The work of one install job: list or unpack the source, plan it, check the
// disk, stage the files and move them into the content folder. Runs on the
// job's worker while it holds `RUNNING`; the worker sets the final state.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/install/job.hpp"

namespace ruvo_launcher_lib::install {

// Success, or the error that ends the job (`Cancelled` when it was stopped).
ruvo_cfg::Result<void> run(Job& job, const std::filesystem::path& content_dir,
                           const std::optional<std::filesystem::path>& game_dir);

// Tests only: called with "placed" once the files are in the content folder
// and "unlinked" once an inbox folder's linked files are gone (a test kills the
// process there).
void set_step_hook_for_tests(std::function<void(std::string_view step)> hook);

}  // namespace ruvo_launcher_lib::install
