#include "ruvo_launcher_lib/base/data_dir.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/version.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_store.hpp"
#include "ruvo_platform/services.hpp"

namespace ruvo_launcher_lib {

namespace {

std::mutex made_lock;
std::optional<fs::path> made;  // the last data folder created successfully

// Every program that links the core (the launcher, its test hosts, the core's
// tests) sends what the game-file readers log to launcher.log; the lines carry
// their own area prefix. Tests that look at those lines capture them instead.
[[maybe_unused]] const bool reader_log_routed = [] {
  ruvo_cfg::log::set_sink([](ruvo_cfg::log::Level, std::string_view, std::string_view text) { log_line(text); });
  // The network and update code below the core reaches the data folder, the
  // running version and the interface texts only through this record.
  ruvo_platform::services::install(
      {[] { return data_dir(); }, std::string(kLauncherVersion), [](std::string_view english) { return tr(english); }});
  ruvo_platform::services::install_settings_reader([] {
    auto text = read_settings_text();
    const std::optional<std::string> read = text ? std::move(*text) : std::nullopt;
    return settings_from_text_on(read ? std::optional<std::string_view>(*read) : std::nullopt, false);
  });
  return true;
}();

}  // namespace

fs::path home() { return ruvo_cfg::install_search::home().value_or(fs::path()); }

fs::path data_dir() {
  fs::path dir = home() / ".kelvara";
  std::lock_guard<std::mutex> guard(made_lock);
  if (made && ruvo_cfg::paths_equal(*made, dir)) return dir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec && fs::is_directory(dir, ec)) made = dir;
  return dir;
}

void log_line(std::string_view text) {
  const fs::path file = data_dir() / "launcher.log";
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  long long secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  if (secs < 0) secs = 0;
  std::string line;
  line.reserve(text.size() + 24);
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, secs);
  (void)ec;
  line.append(buf, end);
  line.push_back(' ');
  line.append(text);
  line.push_back('\n');
  // One write per line, so lines of concurrent writers never interleave.
  (void)ruvo_cfg::write_all(fd, line);
  ::close(fd);
}

std::optional<LocalTime> local_now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

void reset_data_dir_for_tests() {
  std::lock_guard<std::mutex> guard(made_lock);
  made.reset();
}

}  // namespace ruvo_launcher_lib
