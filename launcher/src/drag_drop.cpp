#include "drag_drop.hpp"

#include <nlohmann/json.hpp>

#include "window.hpp"

namespace kelvara_launcher_app::drag_drop {

namespace {

// Owned by the event loop's thread.
struct Drag {
  bool inside = false;
  bool dropping = false;
  guint pending_leave = 0;
};
Drag drag;

void send(const char* type, const std::vector<std::string>& paths = {}) {
  nlohmann::json payload{{"type", type}};
  if (std::string_view(type) == "drop") payload["paths"] = paths;
  window::emit("drag-drop", payload);
}

gboolean on_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer) {
  if (drag.pending_leave != 0) {
    g_source_remove(drag.pending_leave);
    drag.pending_leave = 0;
  }
  if (!drag.inside) {
    drag.inside = true;
    send("enter");
  }
  send("over");
  return FALSE;  // the web view goes on with its own handling
}

// The toolkit announces a leave just before every drop; the leave is sent only
// when no drop follows.
void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer) {
  if (drag.pending_leave != 0) return;
  drag.pending_leave = g_idle_add(
      [](gpointer) -> gboolean {
        drag.pending_leave = 0;
        if (drag.inside && !drag.dropping) {
          drag.inside = false;
          send("leave");
        }
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

gboolean on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer) {
  drag.dropping = true;
  return FALSE;
}

void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer) {
  if (!drag.dropping) return;
  drag.dropping = false;
  drag.inside = false;
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(data)) {
    for (gchar** u = list; *u != nullptr; ++u) uris.emplace_back(*u);
    g_strfreev(list);
  }
  send("drop", paths_of(uris));
}

}  // namespace

std::vector<std::string> paths_of(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    gchar* file = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (file == nullptr) continue;
    // A path handed to the page is text: bytes that are not UTF-8 become U+FFFD.
    gchar* text = g_utf8_make_valid(file, -1);
    paths.emplace_back(text);
    g_free(text);
    g_free(file);
  }
  return paths;
}

void connect(GtkWidget* view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), nullptr);
}

}  // namespace kelvara_launcher_app::drag_drop
