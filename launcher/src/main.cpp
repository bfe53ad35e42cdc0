// The desktop program's entry point. With --cli it answers one request of the
// core and ends; the window itself is not part of this program yet.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ruvo_cfg/content_folder.hpp"
#include "ruvo_cfg/own_inputs.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/cli.hpp"
#include "ruvo_launcher_lib/config.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);

  // In every mode, before anything else reads the data folder, a data folder of
  // the former name moves into place. Then a player who moved or reinstalled the
  // launcher keeps the key bindings an earlier installation left behind; the
  // configured engine program's content folder is one of the places looked at.
  ruvo_cfg::migrate_legacy_data_dir();
  const std::string engine(ruvo_cfg::trim(ruvo_launcher_lib::load_config_raw().game));
  ruvo_cfg::adopt_own_inputs(engine.empty() ? std::nullopt : std::optional<std::filesystem::path>(engine));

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

  std::fputs("kelvara_launcher_app: the launcher's window is not available in this build; use --cli NAME [JSON]\n",
             stderr);
  return 1;
}
