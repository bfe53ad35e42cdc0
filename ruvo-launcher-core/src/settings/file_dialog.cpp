/*
 * Turns each kind of file question the launcher asks into a Dialog request and hands it to the
 * caller's Dialogs, which does the showing. The answer is then reduced to one path, or to a list
 * for the hof files, and an empty answer becomes nullopt. Nothing here opens or checks the chosen
 * path.
 */
#include "ruvo_launcher_lib/settings/file_dialog.hpp"

#include <utility>

#include "ruvo_launcher_lib/base/i18n.hpp"

namespace ruvo_launcher_lib::file_dialog {

namespace fs = std::filesystem;

namespace {

Dialog dialog(std::string title, Choose choose, std::optional<Filter> filter = std::nullopt,
              std::optional<std::string> suggested_name = std::nullopt) {
  return Dialog{std::move(title), std::move(filter), std::move(suggested_name), choose};
}

// One path, or none: a dialog that answers nothing chose nothing.
std::optional<fs::path> one(Dialogs& dialogs, const Dialog& dialog) {
  // No answer and an empty list are treated alike, which also makes front() valid below. Further
  // paths would be dropped.
  auto chosen = dialogs.show(dialog);
  if (!chosen || chosen->empty()) return std::nullopt;
  return std::move(chosen->front());
}

}  // namespace

std::optional<fs::path> pick_folder(Dialogs& dialogs, const std::string& title) {
  return one(dialogs, dialog(title, Choose::Folder));
}

std::optional<fs::path> pick_file(Dialogs& dialogs, const std::string& title) {
  return one(dialogs, dialog(title, Choose::File));
}

std::optional<std::vector<fs::path>> pick_hofs(Dialogs& dialogs, const std::string& title,
                                               const std::string& filter_name) {
  auto chosen = dialogs.show(dialog(title, Choose::Files, Filter{filter_name, {"hof"}}));
  // A returned list therefore holds at least one path, and callers need only test the optional.
  if (!chosen || chosen->empty()) return std::nullopt;
  return chosen;
}

std::optional<fs::path> pick_mod(Dialogs& dialogs, bool archive) {
  if (archive) {
    return one(dialogs, dialog(tr("Choose a mod archive"), Choose::File, Filter{tr("Mod archive"), {"zip", "7z", "rar"}}));
  }
  return one(dialogs, dialog(tr("Choose the mod folder"), Choose::Folder));
}

std::optional<fs::path> pick_graphics_profile(Dialogs& dialogs, bool export_profile) {
  if (export_profile) {
    // Only the export suggests a file name, since it asks where to save; the import asks for a
    // file to read.
    return one(dialogs, dialog(tr("Export graphics profile"), Choose::SaveFile, Filter{"JSON", {"json"}},
                               "graphics-profile.json"));
  }
  return one(dialogs, dialog(tr("Import graphics profile"), Choose::File, Filter{"JSON", {"json"}}));
}

}  // namespace ruvo_launcher_lib::file_dialog
