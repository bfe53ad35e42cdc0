// The commands the shell answers itself, without the command API: the
// desktop's opener, the pickers and the graphics-profile dialogs, the window's
// zoom and the restart after an update. The invoke bridge reads their
// arguments and calls these; each answers JSON or one error text for the page.
//
// `open_url` and `open_path` run on blocking workers; the others on the
// window's event-loop thread, and the dialogs hold it until they close.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_api/platform.hpp"
#include "ruvo_launcher_lib/settings/file_dialog.hpp"

namespace kelvara_launcher_app::commands {

using ruvo_launcher_api::Answer;
using ruvo_launcher_lib::file_dialog::Dialogs;

// Starts `xdg-open` (found through PATH) with the target as its only
// argument and answers true at once; nobody waits for what it opens.
Answer<nlohmann::json> open_with_system(std::string_view target);
// Only addresses beginning with "https://" or "http://", exactly so.
Answer<nlohmann::json> open_url(std::string_view url);
// Only a path that is there (links followed).
Answer<nlohmann::json> open_path(std::string_view path);

// A chosen path as text, null when the dialog was cancelled.
Answer<nlohmann::json> pick_file(Dialogs& dialogs, const std::string& title);
Answer<nlohmann::json> pick_folder(Dialogs& dialogs, const std::string& title);
Answer<nlohmann::json> pick_mod(Dialogs& dialogs, bool archive);
// The chosen paths in the dialog's order, null when cancelled.
Answer<nlohmann::json> pick_hofs(Dialogs& dialogs, const std::string& title, const std::string& filter);
// The stored profile's name, null when cancelled.
Answer<nlohmann::json> graphics_profile_import(Dialogs& dialogs);
// true once written, null when cancelled.
Answer<nlohmann::json> graphics_profile_export(Dialogs& dialogs, std::string_view name);

// What `fit_zoom` needs of the window that asked; errors are the window's texts.
class ZoomWindow {
 public:
  virtual ~ZoomWindow() = default;
  virtual Answer<double> scale_factor() = 0;
  // The inner size in physical pixels: width, height.
  virtual Answer<std::pair<std::uint32_t, std::uint32_t>> inner_size() = 0;
  // 1 is 100 %.
  virtual Answer<void> set_zoom(double factor) = 0;
};

// The zoom for a chosen page size on a window of this physical size and scale:
// 0.9 up to 1440 x 820 logical pixels, growing with the window up to 1.8.
double zoom_for(double scale, double width, double height, double size);
// Sets that zoom on the window and answers it.
Answer<nlohmann::json> fit_zoom(ZoomWindow& window, double size);

// Where the launcher is installed: its folder and its own program file.
struct InstallPlace {
  std::filesystem::path folder;
  std::filesystem::path program;
};
using InstallPlaceLookup = std::function<ruvo_cfg::Result<InstallPlace>()>;
// The updater's install place of the running program.
ruvo_cfg::Result<InstallPlace> running_install_place();

// Starts the updated program (the `kelvara` beside the running one, else the
// running one) in the install folder, then asks the application to exit with
// code 0 through `exit_app`.
Answer<nlohmann::json> update_relaunch(const InstallPlaceLookup& install_place, const std::function<void(int)>& exit_app);

}  // namespace kelvara_launcher_app::commands
