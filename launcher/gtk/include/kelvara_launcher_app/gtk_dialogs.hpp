// The pickers' dialogs in the desktop program: GTK's native file chooser,
// which goes through the desktop portal where there is one. Shown modally on
// the window's event-loop thread, the only thread that may call GTK.
#pragma once

#include "ruvo_launcher_lib/settings/file_dialog.hpp"

typedef struct _GtkWindow GtkWindow;

namespace kelvara_launcher_app {

class GtkDialogs : public ruvo_launcher_lib::file_dialog::Dialogs {
 public:
  // `parent` (may be null) is the window the dialog belongs to.
  explicit GtkDialogs(GtkWindow* parent) : parent_(parent) {}
  std::optional<std::vector<std::filesystem::path>> show(const ruvo_launcher_lib::file_dialog::Dialog& dialog) override;

 private:
  GtkWindow* parent_;
};

}  // namespace kelvara_launcher_app
