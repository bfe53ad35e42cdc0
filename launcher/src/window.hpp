// The window application: the one window `main` with its web view, the event
// loop, and what any thread may ask of them (run something on the loop, push
// an event to the page, end the program).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "kelvara_launcher_app/commands.hpp"
#include "ruvo_launcher_lib/settings/file_dialog.hpp"

namespace kelvara_launcher_app::window {

// The native dialogs, parented to the window; called on the event loop only.
std::unique_ptr<ruvo_launcher_lib::file_dialog::Dialogs> dialogs();

// The window as `fit_zoom` sees it; called on the event loop only.
commands::ZoomWindow& zoom();

// Connects to the display; the reason when there is none.
std::optional<std::string> open_display();

// Builds the window and runs the event loop until the application ends; the
// process's exit code.
int run(const Context& context);

// Runs the function on the event loop's thread (at once when called there).
void on_loop(std::function<void()> fn);

// Pushes an event to the page; dropped when there is no page.
void emit(std::string_view event, const nlohmann::json& payload);

// Asks the application to end with this code; refused while a launcher version
// is being installed.
void request_exit(int code);

// The script that hands an event to the page's bridge object: only JSON data.
std::string dispatch_script(std::string_view event, const nlohmann::json& payload);

}  // namespace kelvara_launcher_app::window
