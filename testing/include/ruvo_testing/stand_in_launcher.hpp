// Stand-ins for a freshly unpacked launcher, for the self-test's tests: shell
// scripts named "kelvara" that answer the self-test, fail, stay silent or hang.
#pragma once

#include <filesystem>

namespace ruvo_testing {

enum class StandInLauncher {
  answers,          // a line of its own, then "self-test ok", exit 0 (only when asked as the protocol says)
  answers_then_fails,  // "self-test ok", exit 1
  silent,           // nothing, exit 0
  hangs,            // never ends
  not_executable,   // the answering script without any execute bit
};

// Writes the script as folder/"kelvara" (making the folder) and answers its path.
std::filesystem::path write_stand_in_launcher(const std::filesystem::path& folder, StandInLauncher kind);

}  // namespace ruvo_testing
