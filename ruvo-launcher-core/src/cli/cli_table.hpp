// What the command-line mode's table is made of, shared by the files that
// add commands to it. Internal to the launcher core.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::detail {

using CliHandler = std::function<ruvo_cfg::Result<nlohmann::json>(const nlohmann::json& args)>;

// One command: what runs it, and the usage's line for it.
struct CliCommand {
  CliHandler run;
  const char* purpose;  // what it answers, in one line
  const char* takes;    // the JSON it takes; empty when it takes none
};
using CliTable = std::map<std::string, CliCommand, std::less<>>;

// A named argument read as a count: a non-negative JSON integer, else `fallback`
// (also when the arguments are no object).
inline std::uint64_t count_arg(const nlohmann::json& args, const char* name, std::uint64_t fallback) {
  if (!args.is_object()) return fallback;
  const auto it = args.find(name);
  if (it == args.end() || !it->is_number_unsigned()) return fallback;
  return it->get<std::uint64_t>();
}

// The drive commands: args, launch, instances, stop, log.
void add_drive_commands(CliTable& table);

// A named argument read as a text: the value when it is a JSON string, else
// the empty text.
inline std::string text_arg(const nlohmann::json& args, const char* name) {
  if (!args.is_object()) return {};
  const auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A named argument read as a number: any JSON number, else `fallback`.
inline double number_arg(const nlohmann::json& args, const char* name, double fallback) {
  if (!args.is_object()) return fallback;
  const auto it = args.find(name);
  return it != args.end() && it->is_number() ? it->get<double>() : fallback;
}

// The status commands: poll, stamp, join, preview.
void add_status_commands(CliTable& table);

// The commands answered by other subsystems: maps,
// vehicles, weather, lines, ibis, mods, install, modinfo, profile, profiles,
// ai_lists, ai_lists_save, ai_lists_reset, ai_vehicles, keybindings,
// save_keybindings.
void add_service_commands(CliTable& table);

}  // namespace ruvo_launcher_lib::detail
