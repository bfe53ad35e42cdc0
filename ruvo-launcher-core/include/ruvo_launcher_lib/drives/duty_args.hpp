// The engine's command line for a duty: flags and values in a fixed order,
// without the program path.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/drives/duty.hpp"
#include "ruvo_launcher_lib/drives/join_target.hpp"

namespace ruvo_launcher_lib::duty {

// What the command line needs from the rest of the launcher, passed in so that
// it can be built (and tested) without a configuration or a clock.
struct ArgsServices {
  // The configured driver (the configuration's `profile`); asked only for a
  // drive whose duty names no profile. Empty answers mean no driver.
  std::function<std::string()> configured_driver;
  std::function<std::optional<LocalTime>()> now = local_now;
  join_target::DescribeJoin describe_join = join_target::describe_join;
};

// The argument list for `duty` with the game folder and the settings object
// (JSON null or any non-object when the settings could not be read: plugins
// then stay off and no clock option applies). Fails only on the multiplayer
// text: "LAN join: {}" or "LAN play: '{}' is neither host nor join:<code or address>".
ruvo_cfg::Result<std::vector<std::string>> duty_args_with_settings(const Duty& duty,
                                                                   const std::filesystem::path& game_folder,
                                                                   const nlohmann::json& settings,
                                                                   const ArgsServices& services = {});

// The argument list for `duty` with the configured game folder (its error is
// passed on), the stored settings (a settings file that cannot be read counts
// as no settings) and the configured driver.
ruvo_cfg::Result<std::vector<std::string>> duty_args(const Duty& duty);

}  // namespace ruvo_launcher_lib::duty
