// Process-wide pieces of the desktop program: the self-test switch, thread
// names, the fatal-error line (app.cpp, part of the program itself) and the
// application's generated context (context.cpp, in the window's module).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvara_launcher_app {

// Self-test mode: KELVARA_LAUNCHER_SELFTEST set, not empty and not exactly "0".
// Read afresh at every call.
bool selftest();

// In self-test mode the variable's value (the empty text when it is not valid
// UTF-8); none outside it.
std::optional<std::string> selftest_name();

// Names the calling thread, for the fatal-error line and the system's tools.
void name_thread(const char* name);

// Installs the handler that writes "the launcher panicked on thread ..." into
// the log before the previous handler ends the process.
void install_fatal_handler();

// The calling thread's name for that line: the one `name_thread` gave, else
// the one the system keeps (threads named by pthread_setname_np alone); none
// for the main thread and for a thread nobody named.
std::optional<std::string> current_thread_name();

// The fatal-error line for a thread name (none: unnamed), a place and a message.
std::string panic_line(std::optional<std::string_view> thread, bool main_thread, std::string_view place,
                       std::string_view message);

// What the window application is built from: its identity, the page's files
// and the content-security policy. Built once, on a thread with an 8 MiB stack.
struct Context {
  std::string product;
  std::string version;
  std::string start_page;
  std::string security_policy;
};
// An error text when the context cannot be made (the page's files lack the start page).
std::optional<std::string> build_context(Context& out);

// Before any web view exists: the DMA-BUF renderer is switched off where it is
// known to fail (an NVIDIA driver, an AppImage), unless the player chose.
void prepare_renderer_environment();

}  // namespace kelvara_launcher_app
