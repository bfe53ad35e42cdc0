#include "ruvo_launcher_lib/cli/cli.hpp"

#include <functional>
#include <map>

#include <fmt/format.h>

#include "cli/cli_table.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"
#include "ruvo_launcher_lib/settings/settings_store.hpp"

namespace ruvo_launcher_lib {

namespace {

using json = nlohmann::json;

// The argument's keys laid over the stored settings; anything but an object
// changes nothing, and the settings are written back as they were read.
ruvo_cfg::Result<json> save_settings_command(const json& args) {
  return update_settings([&](json& settings) -> ruvo_cfg::Result<void> {
    if (settings.is_object() && args.is_object()) {
      for (const auto& [key, value] : args.items()) settings[key] = value;
    }
    return {};
  });
}

// The closed table of commands; a command is added here with the subsystem that owns it.
const detail::CliTable& table() {
  static const detail::CliTable commands = [] {
    detail::CliTable t = {
      {"config",
       {[](const json&) -> ruvo_cfg::Result<json> {
          const Config c = load_config();
          return json{{"root", c.root}, {"game", c.game}, {"profile", c.profile}};
        },
        "the game folder, the engine program and the driver", ""}},
      {"settings", {[](const json&) { return get_settings(); }, "the settings", ""}},
      {"save_settings",
       {save_settings_command, "changes settings, then the settings as read back", R"({"key": value, ...})"}},
    };
    detail::add_drive_commands(t);
    detail::add_status_commands(t);
    detail::add_service_commands(t);
    return t;
  }();
  return commands;
}

// Text that is not JSON counts as no arguments; JSON nested past the shared
// reader's limit is refused, since the commands walk their arguments.
ruvo_cfg::Result<json> parse_args(std::string_view text) {
  if (!ruvo_cfg::json_read::depth_within(text)) {
    return ruvo_cfg::fail(fmt::format("the arguments: {}", ruvo_cfg::json_read::too_deep_message()),
                          ruvo_cfg::ErrorKind::InvalidInput);
  }
  return ruvo_cfg::json_read::parse(text).value_or(json::object());
}

// nlohmann's default object keeps keys sorted; this re-sorts nested ordered
// objects too, so every level is printed in ascending key order.
json sorted(const json& v) {
  if (v.is_object()) {
    json out = json::object();
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = sorted(it.value());
    return out;
  }
  if (v.is_array()) {
    json out = json::array();
    for (const auto& e : v) out.push_back(sorted(e));
    return out;
  }
  return v;
}

}  // namespace

ruvo_cfg::Result<json> cli(std::string_view name, std::string_view args_text) {
  const auto& commands = table();
  auto it = commands.find(name);
  if (it == commands.end()) return ruvo_cfg::fail(fmt::format("unknown command {}", name));
  try {
    auto args = parse_args(args_text);
    if (!args) return ruvo_cfg::fail(args.error());
    return it->second.run(*args);
  } catch (const std::exception& e) {
    return ruvo_cfg::fail(fmt::format("internal error: {}", e.what()));
  }
}

std::string cli_usage() {
  std::string out =
      "usage: kelvara_launcher_app --cli COMMAND [JSON]\n"
      "Answers one request as JSON on standard output; an error goes to standard\n"
      "error with exit code 1. JSON holds the command's arguments ({} when left out).\n"
      "\n"
      "Commands:\n";
  for (const auto& [name, command] : table()) {
    out += fmt::format("  {:<17} {}\n", name, command.purpose);
    if (*command.takes != '\0') out += fmt::format("  {:<17}   {}\n", "", command.takes);
  }
  out += fmt::format("  {:<17} {}\n", "help", "this text");
  return out;
}

int run_cli(std::string_view name, std::string_view args_text, std::string& out, std::string& err_out) {
  if (name == "help") {
    out = cli_usage();
    return 0;
  }
  // A command line that names no command of the table is a mistake of its
  // writer: what it could have said goes with the error.
  if (name.empty() || !table().contains(name)) {
    err_out = fmt::format("error: {}\n\n{}",
                          name.empty() ? std::string("no command given") : fmt::format("unknown command {}", name),
                          cli_usage());
    return 2;
  }
  auto answer = cli(name, args_text);
  if (!answer) {
    err_out = "error: " + ruvo_cfg::err(answer.error()) + "\n";
    return 1;
  }
  try {
    out = sorted(*answer).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  } catch (const std::exception&) {
    out = "\n";
  }
  return 0;
}

}  // namespace ruvo_launcher_lib
