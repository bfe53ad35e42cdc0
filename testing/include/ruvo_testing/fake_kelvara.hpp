// The fake engine program (testing/fake-kelvara) and a way to run it to its end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ruvo_testing {

// The path of the built fake-kelvara program.
std::filesystem::path fake_kelvara();

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// Starts fake-kelvara with `args`, the test's environment plus `env`, and its
// output (standard output and error) written to `log`; answers its process id.
// Throws when it cannot start. The caller waits for it (`wait_fake_kelvara`).
pid_t spawn_fake_kelvara(const std::vector<std::string>& args, const EnvVars& env, const std::filesystem::path& log);

// Waits for a started fake-kelvara: its exit code, none when a signal ended it.
std::optional<int> wait_fake_kelvara(pid_t pid);

// Both of the above.
std::optional<int> run_fake_kelvara(const std::vector<std::string>& args, const EnvVars& env,
                                    const std::filesystem::path& log);

}  // namespace ruvo_testing
