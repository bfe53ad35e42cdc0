// The installs and inspections that commands ask for: the content folder and
// the original installation come from the configuration.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "base/path_text.hpp"
#include "install/texts.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/install/in_place.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"

namespace ruvo_launcher_lib::install {

namespace {

using ruvo_launcher_lib::detail::path_text;
using ruvo_launcher_lib::detail::starts_with_components;

std::optional<fs::path> configured_root() {
  auto game = root();
  return game ? std::optional<fs::path>(*game) : std::nullopt;
}

bool same_components(const fs::path& a, const fs::path& b) {
  return starts_with_components(a, b) && starts_with_components(b, a);
}

// Only what the inbox watch would start itself counts as an inbox item: an
// entry directly in Mods that is none of the launcher's own folders, or an
// add-on folder kept in Mods/waiting. What lies deeper (installed, disabled,
// uninstalled items) is copied and left where it is.
bool is_inbox_item(const fs::path& source, const fs::path& content) {
  static constexpr std::array<std::string_view, 6> kOwn = {"installed",   "waiting",  "plugins-not-enabled",
                                                           "uninstalled", "disabled", "README.txt"};
  fs::path normal = source.lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();
  const std::string name = path_text(normal.filename());
  if (name.empty() || name.starts_with('.')) return false;
  const fs::path mods = content / "Mods";
  if (same_components(normal.parent_path(), mods)) {
    return std::none_of(kOwn.begin(), kOwn.end(), [&](auto own) { return ruvo_cfg::equals_ascii_nocase(name, own); });
  }
  struct stat st {};
  return same_components(normal.parent_path(), mods / "waiting") && ::stat(normal.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

}  // namespace

ruvo_cfg::Result<Progress> start_install(const fs::path& source, std::string_view mode) {
  const auto content = content_dir();
  if (!content) return ruvo_cfg::fail(tr("no game binary configured, so no content folder"));
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return ruvo_cfg::fail(fmt::format("{} does not exist", path_text(source)));
  const bool from_inbox = is_inbox_item(source, *content);
  const auto job = start(*content, configured_root(), source, InstallMode::parse(mode.empty() ? "auto" : mode),
                         from_inbox);
  return job->snapshot();
}

ruvo_cfg::Result<nlohmann::ordered_json> inspect_mod(const fs::path& source) {
  const auto content = content_dir();
  if (!content) return ruvo_cfg::fail(tr("no game binary configured, so no content folder"));
  auto info = inspect(*content, configured_root(), source);
  if (!info) return ruvo_cfg::fail(info.error());
  return to_json(*info);
}

}  // namespace ruvo_launcher_lib::install
