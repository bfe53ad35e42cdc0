// The window part's entry: what the program calls once it has chosen the
// window mode, and the window part's share of the self-test.
#include "window_entry.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "app.hpp"
#include "assets.hpp"
#include "kelvara_version.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "window.hpp"

namespace kelvara_launcher_app {

namespace {

int run_window() {
  Context context;
  if (std::optional<std::string> failed = build_context(context)) {
    std::fprintf(stderr, "the launcher's generated context failed during its creation: %s\n", failed->c_str());
    return 101;
  }

  prepare_renderer_environment();
  if (std::optional<std::string> failed = window::open_display()) {
    const std::string line = fmt::format("the launcher's window could not open: {}", *failed);
    ruvo_launcher_lib::log_line(line);
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  }
  return window::run(context);
}

// The page's files unpack and the default settings give a text.
std::optional<std::string> self_test_failure() {
  if (!assets::has_start_page()) return "the page's files hold no index.html";
  for (const std::string& path : assets::paths()) {
    if (!assets::read(path)) return fmt::format("the page's file {} cannot be unpacked", path);
  }
  const std::string settings =
      ruvo_launcher_lib::settings_to_text(ruvo_launcher_lib::settings_from_text_on(std::nullopt, false), std::nullopt);
  if (settings.empty()) return "the default settings give no text";
  return std::nullopt;
}

// The version is this build's own, compiled in, never read from the program.
constexpr WindowEntry entry{sizeof(WindowEntry), KELVARA_VERSION, run_window, self_test_failure};

}  // namespace

}  // namespace kelvara_launcher_app

extern "C" const kelvara_launcher_app::WindowEntry* kelvara_window_entry() { return &kelvara_launcher_app::entry; }
