/*
 * Turns a duty into a running engine: it finds the program, builds the arguments, switches the
 * controls profile and then has instances::start spawn and record the game. Each step returns its
 * error at once, so nothing is spawned after a failure. launched_json writes the outcome as JSON.
 */
#include "ruvo_launcher_lib/drives/launch.hpp"

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/drives/duty_args.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"

namespace ruvo_launcher_lib {

nlohmann::ordered_json launched_json(const Launched& launched) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["pid"] = launched.pid;
  out["log"] = launched.log;
  out["command"] = launched.command;
  out["others"] = launched.others;
  return out;
}

ruvo_cfg::Result<Launched> launch(const duty::Duty& duty, const input_profiles::ForBus& for_bus) {
  const Config config = load_config();
  // Checked before anything else can fail: without an engine there is nothing
  // the player could fix elsewhere first.
  const std::optional<std::filesystem::path> program = find_game(config.game);
  if (!program) {
    return ruvo_cfg::fail("the game binary was not found (set it under Setup)", ruvo_cfg::ErrorKind::NotFound);
  }

  auto args = duty::duty_args(duty);
  if (!args) return ruvo_cfg::fail(args.error());

  // A profile of nothing but white space counts as unset and gives way to the configured one; any
  // other is passed on untrimmed.
  const std::string driver =
      duty.profile && !ruvo_cfg::trim(*duty.profile).empty() ? *duty.profile : config.profile;

  // Before the engine starts, so that it reads the bus's controls.
  auto switched = for_bus(duty.bus);
  if (!switched) return ruvo_cfg::fail(switched.error().context("the controls profile could not be switched"));
  // Success without a name means there is no switch to log.
  if (*switched) log_line(fmt::format("controls profile {} for {}", **switched, duty.bus));

  auto started = instances::start(*program, *args, duty, driver);
  if (!started) return ruvo_cfg::fail(started.error());
  return Launched{started->pid, detail::path_text(started->log), started->command, started->others};
}

}  // namespace ruvo_launcher_lib
