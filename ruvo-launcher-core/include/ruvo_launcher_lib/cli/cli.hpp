// The command-line mode: one request of the core answered as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

// Runs the command `name` with the JSON argument text `args_text` (text that is
// not JSON counts as the empty object). Unknown names fail with
// "unknown command {name}".
ruvo_cfg::Result<nlohmann::json> cli(std::string_view name, std::string_view args_text);

// Every command of the mode with its purpose and the JSON it takes.
std::string cli_usage();

// The exit rules of the mode: the answer as indented JSON (keys sorted) and a line
// feed on `out`, or "error: " and the error chain on `err_out` (exit code 1).
// "help" puts the usage on `out` (exit code 0); no command, or a name the table
// does not hold, puts the error line and the usage on `err_out` (exit code 2).
int run_cli(std::string_view name, std::string_view args_text, std::string& out, std::string& err_out);

}  // namespace ruvo_launcher_lib
