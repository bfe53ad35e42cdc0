/*
 * Builds a dialog request for each kind of choice and hands it to the caller's Dialogs, which does
 * the showing. The answer is cut down to paths or none, so callers see a cancelled dialog and an
 * empty answer alike. The chosen files are not opened or checked here.
 */
#include "ruvo_launcher_lib/file_dialog.hpp"

#include <utility>

#include "ruvo_launcher_lib/i18n.hpp"

namespace ruvo_launcher_lib::file_dialog {

namespace fs = std::filesystem;

namespace {

// One path, or none: a dialog that answers nothing chose nothing.
std::optional<fs::path> one(Dialogs& dialogs, const Dialog& dialog) {
  auto chosen = dialogs.show(dialog);
  if (!chosen || chosen->empty()) return std::nullopt;
  // Any further paths in the answer are dropped.
  return std::move(chosen->front());
}

}  // namespace

std::optional<fs::path> pick_folder(Dialogs& dialogs, const std::string& title) {
  return one(dialogs, Dialog{.title = title, .choose = Choose::Folder});
}

std::optional<fs::path> pick_file(Dialogs& dialogs, const std::string& title) {
  return one(dialogs, Dialog{.title = title, .choose = Choose::File});
}

// The one choice that may bring several paths, so it does not go through `one`. The filter's name
// comes from the caller and is used as given.
std::optional<std::vector<fs::path>> pick_hofs(Dialogs& dialogs, const std::string& title,
                                               const std::string& filter_name) {
  auto chosen = dialogs.show(Dialog{.title = title, .filter = Filter{filter_name, {"hof"}}, .choose = Choose::Files});
  if (!chosen || chosen->empty()) return std::nullopt;
  return chosen;
}

// A mod is either a packed file or a folder, and the two need different dialogs; a folder takes no
// filter.
std::optional<fs::path> pick_mod(Dialogs& dialogs, bool archive) {
  if (archive) {
    return one(dialogs, Dialog{.title = tr("Choose a mod archive"),
                               .filter = Filter{tr("Mod archive"), {"zip", "7z", "rar"}},
                               .choose = Choose::File});
  }
  return one(dialogs, Dialog{.title = tr("Choose the mod folder"), .choose = Choose::Folder});
}

// Answers where to write or read; the file name is suggested for an export alone.
std::optional<fs::path> pick_graphics_profile(Dialogs& dialogs, bool export_profile) {
  if (export_profile) {
    return one(dialogs, Dialog{.title = tr("Export graphics profile"),
                               .filter = Filter{"JSON", {"json"}},
                               .suggested_name = "graphics-profile.json",
                               .choose = Choose::SaveFile});
  }
  return one(dialogs, Dialog{.title = tr("Import graphics profile"),
                             .filter = Filter{"JSON", {"json"}},
                             .choose = Choose::File});
}

}  // namespace ruvo_launcher_lib::file_dialog
