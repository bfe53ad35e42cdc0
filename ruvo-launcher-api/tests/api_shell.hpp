// One command of the command API through the driver program, as a separate
// process with this test's environment: what a shell (or the page) sees.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ruvo_testing/fixtures.hpp"

struct ShellAnswer {
  int status = -1;
  std::string out, err;

  // The answer as JSON; null when the command failed.
  nlohmann::json json() const {
    return status == 0 ? nlohmann::json::parse(out, nullptr, false) : nlohmann::json();
  }
};

// `scratch` holds the captured output; the arguments go through a shell quoted.
inline ShellAnswer shell_call(const std::filesystem::path& scratch, const std::string& name,
                              const nlohmann::json& args = nlohmann::json::object()) {
  const std::filesystem::path out = scratch / "call.out";
  const std::filesystem::path err = scratch / "call.err";
  std::string quoted = args.dump();
  for (std::size_t at = 0; (at = quoted.find('\'', at)) != std::string::npos; at += 4) quoted.replace(at, 1, "'\\''");
  const std::string command = fmt::format("{} {} '{}' >'{}' 2>'{}'", RUVO_API_CALL, name, quoted, out.string(),
                                          err.string());
  const int status = std::system(command.c_str());
  return ShellAnswer{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ruvo_testing::read_file(out),
                     ruvo_testing::read_file(err)};
}
