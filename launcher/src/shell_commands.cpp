/*
 * Prints the page's self-test report and ends the window's loop with the exit code drawn from it.
 */
#include "shell_commands.hpp"

#include <cstdio>

#include "app.hpp"
#include "window.hpp"

namespace kelvara_launcher_app::commands {

int selftest_exit_code(const nlohmann::json& report) {
  if (!report.is_object()) return 1;
  auto failed = report.find("failed");
  return failed != report.end() && failed->is_array() && failed->empty() ? 0 : 1;
}

void selftest_done(const nlohmann::json& report) {
  if (!selftest()) return;
  // Invalid UTF-8 is replaced instead of throwing, so such a report still prints and ends the
  // program.
  const std::string text = report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  window::request_exit(selftest_exit_code(report));
}

}  // namespace kelvara_launcher_app::commands
