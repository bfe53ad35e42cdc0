// The commands the shell answers itself, on the window's event loop.
#pragma once

#include <nlohmann/json.hpp>

namespace kelvara_launcher_app::commands {

// The exit code a self-test report asks for: 0 only for an object whose
// `failed` is an empty list.
int selftest_exit_code(const nlohmann::json& report);

// In self-test mode prints the report (indented) on standard output and asks
// the window application to end with the report's exit code; otherwise nothing.
void selftest_done(const nlohmann::json& report);

}  // namespace kelvara_launcher_app::commands
