/*
 * Starts the launcher again after an update and ends the running one. The lookup and the exit are
 * passed in, and exit_app runs only once the new program has started, so a failed start returns
 * its error and leaves this launcher up.
 */
#include <fmt/format.h>

#include "kelvara_launcher_app/commands.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_platform/updater/install.hpp"
#include "spawn.hpp"

namespace kelvara_launcher_app::commands {

namespace fs = std::filesystem;

ruvo_cfg::Result<InstallPlace> running_install_place() {
  auto place = ruvo_platform::updater::install_place();
  if (!place) return tl::unexpected(place.error());
  return InstallPlace{place->install_dir, place->exe};
}

Answer<nlohmann::json> update_relaunch(const InstallPlaceLookup& install_place, const std::function<void(int)>& exit_app) {
  auto place = install_place();
  if (!place) return tl::unexpected(ruvo_cfg::err(place.error()));
  const fs::path beside = place->program.parent_path() / "kelvara";
  std::error_code ec;
  // With an error code given, a missing or unreadable file counts as false, and the program from
  // the lookup is started.
  const fs::path program = fs::is_regular_file(beside, ec) ? beside : place->program;
  ruvo_launcher_lib::log_line(fmt::format("update: starting {} after the update", program.string()));
  auto started = detail::spawn_unwaited({program.string()}, false, place->folder);
  if (!started) return tl::unexpected(started.error());
  exit_app(0);
  return true;
}

}  // namespace kelvara_launcher_app::commands
