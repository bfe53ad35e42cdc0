/*
 * Turns a dialog description into GTK's native chooser, runs it and hands back the chosen paths.
 * The description's choice sets the chooser's action, multiple selection and overwrite question,
 * and its extensions become case-blind patterns. All of this is set before the run, which blocks
 * in a nested event loop until the player answers. An empty optional means nothing was chosen.
 */
#include "kelvara_launcher_app/gtk_dialogs.hpp"

#include <gtk/gtk.h>

#include <cctype>
#include <string>

namespace kelvara_launcher_app {

namespace fd = ruvo_launcher_lib::file_dialog;
namespace fs = std::filesystem;

namespace {

// File and Files share the open action; what tells them apart is the multiple selection set in
// show.
GtkFileChooserAction action_of(fd::Choose choose) {
  switch (choose) {
    case fd::Choose::Folder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case fd::Choose::SaveFile:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case fd::Choose::File:
    case fd::Choose::Files:
      break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// "*.[hH][oO][fF]": GTK 3's patterns match case by case, and game files come
// in every spelling.
std::string any_case_pattern(const std::string& extension) {
  std::string out = "*.";
  for (const char c : extension) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    const auto u = static_cast<unsigned char>(c);
    // Only letters get a bracket pair: "7z" becomes "*.7[zZ]".
    if (std::isalpha(u) != 0) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<fs::path>> GtkDialogs::show(const fd::Dialog& dialog) {
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(dialog.title.c_str(), parent_, action_of(dialog.choose), nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, dialog.choose == fd::Choose::Files);
  if (dialog.choose == fd::Choose::SaveFile) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (dialog.filter) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, dialog.filter->name.c_str());
    for (const std::string& extension : dialog.filter->extensions) {
      gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter
  }
  if (dialog.suggested_name) gtk_file_chooser_set_current_name(chooser, dialog.suggested_name->c_str());

  std::optional<std::vector<fs::path>> chosen;
  // Any response but accept, such as cancelling or closing, leaves the optional empty.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
    chosen.emplace();
    // The caller owns both the list and its strings, so each name is freed once copied and the
    // list after the loop.
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n != nullptr; n = n->next) {
      chosen->emplace_back(static_cast<const char*>(n->data));
      g_free(n->data);
    }
    g_slist_free(names);
  }
  // The native chooser is a plain object that no window owns, so this reference has to be dropped
  // here.
  g_object_unref(native);
  return chosen;
}

}  // namespace kelvara_launcher_app
