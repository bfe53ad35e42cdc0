// The desktop program's entry point. With --self-test it says whether this
// build runs here; with --cli it answers one request of the core and ends;
// otherwise it opens the launcher's window and runs until the window closes
// or the page ends the program.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app.hpp"
#include "ruvo_cfg/content_folder.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/version.hpp"
#include "ruvo_launcher_lib/cli/cli.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/player/input_profiles.hpp"
#include "self_test_answer.hpp"
#include "window_entry.hpp"

#ifdef KELVARA_PROGRAM_SETUP
// A test program of the window wires its own pieces in before start-up.
void KELVARA_PROGRAM_SETUP();
#endif

namespace {

// Workers may still be blocked in a command, and the toolkit's objects are not
// torn down: once the window part has run the process leaves without running
// destructors, after its output is out.
[[noreturn]] void leave(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

int window_mode() {
  ruvo_launcher_lib::log_line(fmt::format("launcher (WebKitGTK) {} starting", ruvo_launcher_lib::kLauncherVersion));
  ruvo_launcher_lib::cleanup();

  // The window's libraries load only now: the command-line mode never binds them.
  const auto window = kelvara_launcher_app::window_part();
  if (!window) {
    const std::string line = fmt::format("the launcher's window could not open: {}", window.error());
    ruvo_launcher_lib::log_line(line);
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  }
  leave((*window)->run());
}

}  // namespace

int main(int argc, char** argv) {
  // A launcher updating to this build asks first whether it runs here at all:
  // answered before anything reads or moves the player's folders.
  if (argc >= 2 && std::string_view(argv[1]) == "--self-test") {
    return kelvara_launcher_app::answer_self_test(argc >= 3 ? argv[2] : nullptr);
  }
  kelvara_launcher_app::install_fatal_handler();
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit then fails the one write (an install reports it) instead
  // of ending the process half-way.
  std::signal(SIGXFSZ, SIG_IGN);
#ifdef KELVARA_PROGRAM_SETUP
  KELVARA_PROGRAM_SETUP();
#endif

  // In every mode, before anything else reads the data folder, a data folder of
  // the former name moves into place. Then a player who moved or reinstalled the
  // launcher keeps the key bindings an earlier installation left behind; the
  // configured engine program's content folder is one of the places looked at.
  ruvo_cfg::migrate_legacy_data_dir();
  ruvo_launcher_lib::adopt_own_inputs();

  if (argc >= 2 && std::string_view(argv[1]) == "--cli") {
    std::string_view name = argc >= 3 ? argv[2] : "";
    std::string_view args = argc >= 4 ? argv[3] : "{}";
    std::string out, err;
    int code = ruvo_launcher_lib::run_cli(name, args, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    std::fflush(stdout);
    return code;
  }

  return window_mode();
}
