// The window's web view: the page served from the app's private scheme, the
// ruvo scheme for content pictures, the bridge, the injected page scripts,
// the navigation rules and the drag-and-drop of files.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "app.hpp"

namespace kelvara_launcher_app::web_view {

WebKitWebView* create(const Context& context);

// One more script run at the start of every page after the window's own: for
// a test program of the window, before the window opens; the program itself
// never adds one.
void add_page_script(std::string source);

// Whether an address belongs to the app's own origin.
bool own_origin(std::string_view uri);

}  // namespace kelvara_launcher_app::web_view
