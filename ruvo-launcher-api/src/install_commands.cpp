/*
 * Connects the launcher's mod and hof commands to the install library. Apart from add_hofs, which
 * first turns its strings into paths, the functions hand their arguments almost unchanged to one
 * library call. A failed call becomes error text through err, and a result becomes JSON. Nothing
 * is kept between calls.
 */
#include "ruvo_launcher_api/install_commands.hpp"

#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/install/hof_sync.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mods_page.hpp"

namespace ruvo_launcher_api {

namespace install = ruvo_launcher_lib::install;

Answer<nlohmann::json> mod_inspect(std::string_view path) {
  auto info = install::inspect_mod(std::string(path));
  if (!info) return tl::unexpected(err(info.error()));
  return to_json(*info);
}

Answer<nlohmann::json> mod_install(std::string_view path, std::string_view mode) {
  // An empty mode means the caller made no choice and is replaced by "auto"; other text goes
  // through unchanged, so start_install decides which modes exist.
  auto job = install::start_install(std::string(path), mode.empty() ? std::string_view("auto") : mode);
  if (!job) return tl::unexpected(err(job.error()));
  return to_json(install::to_json(*job));
}

Answer<nlohmann::json> mods_status() {
  auto status = install::mods_status();
  if (!status) return tl::unexpected(err(status.error()));
  return to_json(*status);
}

Answer<nlohmann::json> share_map_hofs(std::string_view map) {
  auto copied = ruvo_launcher_lib::hof_sync::share_map_hofs(map);
  if (!copied) return tl::unexpected(err(copied.error()));
  return nlohmann::json(*copied);
}

Answer<nlohmann::json> add_hofs(const std::vector<std::string>& files) {
  const std::vector<std::filesystem::path> paths(files.begin(), files.end());
  auto copied = ruvo_launcher_lib::hof_sync::add_shared_hofs(paths);
  if (!copied) return tl::unexpected(err(copied.error()));
  return nlohmann::json(*copied);
}

}  // namespace ruvo_launcher_api
