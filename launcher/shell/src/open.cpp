#include <sys/stat.h>

#include <string>

#include "kelvara_launcher_app/commands.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "spawn.hpp"

namespace kelvara_launcher_app::commands {

Answer<nlohmann::json> open_with_system(std::string_view target) {
  auto started = detail::spawn_unwaited({"xdg-open", std::string(target)}, true, std::nullopt);
  if (!started) return tl::unexpected(started.error());
  return true;
}

Answer<nlohmann::json> open_url(std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    return tl::unexpected(std::string("not a web address"));
  }
  return open_with_system(url);
}

Answer<nlohmann::json> open_path(std::string_view path) {
  const std::string text(path);
  struct stat st {};
  // A path with a NUL byte would be cut short by the system: it names nothing
  // the page could have meant.
  if (text.find('\0') != std::string::npos || ::stat(text.c_str(), &st) != 0) {
    return tl::unexpected(ruvo_launcher_lib::fill(ruvo_launcher_lib::tr("{path} is not there"), {{"path", text}}));
  }
  return open_with_system(text);
}

}  // namespace kelvara_launcher_app::commands
