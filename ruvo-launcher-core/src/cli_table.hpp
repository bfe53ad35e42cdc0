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
using CliTable = std::map<std::string, CliHandler, std::less<>>;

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

}  // namespace ruvo_launcher_lib::detail
