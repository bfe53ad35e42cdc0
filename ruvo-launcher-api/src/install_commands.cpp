#include "ruvo_launcher_api/install_commands.hpp"

#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/seams/install.hpp"

namespace ruvo_launcher_api {

namespace install = ruvo_launcher_lib::install;

Answer<nlohmann::json> mod_inspect(std::string_view path) {
  auto info = install::inspect_mod(std::string(path));
  if (!info) return tl::unexpected(err(info.error()));
  return to_json(*info);
}

Answer<nlohmann::json> mod_install(std::string_view path, std::string_view mode) {
  auto job = install::start_install(std::string(path), mode.empty() ? std::string_view("auto") : mode);
  if (!job) return tl::unexpected(err(job.error()));
  return to_json(install::to_json(*job));
}

}  // namespace ruvo_launcher_api
