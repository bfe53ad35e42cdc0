// The command-line mode's drive commands: the engine arguments of a duty,
// launching it, and the instances it leaves running.
#include <algorithm>

#include "cli/cli_table.hpp"
#include "ruvo_launcher_lib/drives/duty.hpp"
#include "ruvo_launcher_lib/drives/duty_args.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_launcher_lib/drives/launch.hpp"

namespace ruvo_launcher_lib::detail {

namespace {

using nlohmann::json;
using ruvo_cfg::Result;

// Process ids are taken as unsigned 32-bit, as the system gives them.
std::uint32_t pid_arg(const json& args) { return static_cast<std::uint32_t>(count_arg(args, "pid", 0)); }

// Reads the duty just as launch_command does, but answers with the argument list instead of
// starting the engine, which makes it the way to check a duty beforehand.
Result<json> args_command(const json& args) {
  auto duty = duty::read_duty(args);
  if (!duty) return ruvo_cfg::fail(duty.error());
  auto list = duty::duty_args(*duty);
  if (!list) return ruvo_cfg::fail(list.error());
  return json(*list);
}

// A duty that cannot be read ends the command before anything is launched.
Result<json> launch_command(const json& args) {
  auto duty = duty::read_duty(args);
  if (!duty) return ruvo_cfg::fail(duty.error());
  auto launched = launch(*duty);
  if (!launched) return ruvo_cfg::fail(launched.error());
  return json(launched_json(*launched));
}

// Takes no arguments, and with no instances it answers an empty array, not null.
Result<json> instances_command(const json&) {
  json out = json::array();
  for (const instances::Instance& game : instances::list()) out.push_back(json(instances::instance_json(game)));
  return out;
}

// "stopped" is true in every answer, since a failed stop returns as an error; "ended_by_itself" is
// the part that varies.
Result<json> stop_command(const json& args) {
  auto ended_by_itself = instances::stop(pid_arg(args));
  if (!ended_by_itself) return ruvo_cfg::fail(ended_by_itself.error());
  return json{{"ended_by_itself", *ended_by_itself}, {"stopped", true}};
}

Result<json> log_command(const json& args) {
  // log_tail caps the count itself; this only keeps it within a size_t.
  const auto lines = static_cast<std::size_t>(
      std::min<std::uint64_t>(count_arg(args, "lines", 40), std::numeric_limits<std::size_t>::max()));
  // Where size_t has 32 bits, a request for 5000000000 lines arrives as 4294967295; a bare cast
  // would have wrapped it to 705032704.
  auto tail = instances::log_tail(pid_arg(args), lines);
  if (!tail) return ruvo_cfg::fail(tail.error());
  return json(*tail);
}

}  // namespace

// Each entry holds the function, its purpose and the arguments it takes. cli_usage prints the last
// on a line of its own and leaves that line out when the text is empty, so "" marks a command
// without arguments.
void add_drive_commands(CliTable& table) {
  constexpr const char* kDuty = R"(a duty: {"map": text, "bus": text, "time": "HH:MM", ...})";
  table.emplace("args", CliCommand{args_command, "the engine's arguments for a duty", kDuty});
  table.emplace("launch", CliCommand{launch_command, "starts a drive", kDuty});
  table.emplace("instances", CliCommand{instances_command, "the games started, running ones first", ""});
  table.emplace("stop", CliCommand{stop_command, "stops a running game", R"({"pid": count})"});
  table.emplace("log", CliCommand{log_command, "the last lines of a game's log", R"({"pid": count, "lines": count (40)})"});
}

}  // namespace ruvo_launcher_lib::detail
