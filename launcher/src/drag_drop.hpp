// Files dragged over the window reach the page as the event "drag-drop":
// {type: "enter" | "over" | "leave" | "drop", paths: [absolute paths]} (paths
// only for "drop").
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelvara_launcher_app::drag_drop {

void connect(GtkWidget* view);

// The local paths of a text/uri-list, in order; other addresses are left out.
std::vector<std::string> paths_of(const std::vector<std::string>& uris);

}  // namespace kelvara_launcher_app::drag_drop
