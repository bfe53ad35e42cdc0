// The window part of the program: the toolkit, the web view and the page. It
// is a module beside the program, opened only when the window opens, so the
// command-line mode never loads the window's libraries (binding their symbols
// costs several times what the mode itself does). Test programs of the window
// link it in instead.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace kelvara_launcher_app {

// The module's file name, in the program's own folder.
inline constexpr const char* kWindowModule = "kelvara-window.so";

// What the window part offers the program. Program and module come from one
// build: `size` and `version` tell a module of another build apart.
struct WindowEntry {
  std::size_t size;
  const char* version;
  // Window mode after the steps every mode shares and the start line: the
  // context, the display, the window and its event loop; the exit code.
  int (*run)();
  // What the self-test checks of the window part: none when it holds, else why not.
  std::optional<std::string> (*self_test_failure)();
};

// The window part, opened once: linked in, or loaded from the module beside
// the program (the reason when it cannot be).
tl::expected<const WindowEntry*, std::string> window_part();

}  // namespace kelvara_launcher_app

// Defined by the window part; the program finds it by this name in the module.
extern "C" const kelvara_launcher_app::WindowEntry* kelvara_window_entry();
