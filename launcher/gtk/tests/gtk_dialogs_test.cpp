// GTK's file chooser for real, under a virtual display: the test plays the
// player, answering the dialog from a timer of the dialog's own event loop.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>

#include "kelvara_launcher_app/gtk_dialogs.hpp"
#include "ruvo_testing/fixtures.hpp"

using namespace ruvo_launcher_lib::file_dialog;
namespace fs = std::filesystem;

namespace {

// Finds the visible chooser among all the toplevel windows, or null while none shows yet. Only the
// list itself is freed, because its windows belong to GTK.
GtkFileChooserDialog* open_chooser() {
  GtkFileChooserDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

// As the player does it: the chooser only answers to its buttons.
void press(GtkFileChooserDialog* d, GtkResponseType response) {
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(d), response)));
}

// Once the chooser shows, `play` looks at it and closes it.
std::function<void(GtkFileChooserDialog*)> play;

// Continuing keeps the timer ticking every 20 ms until the chooser is visible; removing it
// afterwards makes the player act once per dialog.
gboolean when_shown(gpointer) {
  GtkFileChooserDialog* chooser = open_chooser();
  if (chooser == nullptr) return G_SOURCE_CONTINUE;
  play(chooser);
  return G_SOURCE_REMOVE;
}

// The timer has to be set before show is called, because show blocks and only its nested event
// loop lets the timer fire. The player may capture the test's locals by reference, since it runs
// before this returns. It must also close the dialog, or the call never comes back.
std::optional<std::vector<fs::path>> show_and(const Dialog& dialog, std::function<void(GtkFileChooserDialog*)> player) {
  play = std::move(player);
  g_timeout_add(20, when_shown, nullptr);
  kelvara_launcher_app::GtkDialogs dialogs(nullptr);
  return dialogs.show(dialog);
}

class GtkDialogsTest : public ::testing::Test {
 protected:
  // GTK must be initialised before any widget is made. The check variant reports a missing display
  // as a failure instead of ending the process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

}  // namespace

// Everything is read while the dialog is open and compared only after it has closed, when the
// widgets may be gone.
TEST_F(GtkDialogsTest, TheChooserShowsWhatThePickerAsked) {
  std::string title, filter, name;
  GtkFileChooserAction action{};
  auto chosen = show_and(Dialog{.title = "Export graphics profile",
                                .filter = Filter{"JSON", {"json"}},
                                .suggested_name = "graphics-profile.json",
                                .choose = Choose::SaveFile},
                         [&](GtkFileChooserDialog* d) {
                           GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
                           title = gtk_window_get_title(GTK_WINDOW(d));
                           action = gtk_file_chooser_get_action(chooser);
                           filter = gtk_file_filter_get_name(gtk_file_chooser_get_filter(chooser));
                           // This getter returns a newly allocated string, so it is copied and
                           // then freed; the title and the filter's name stay GTK's own.
                           gchar* current = gtk_file_chooser_get_current_name(chooser);
                           name = current;
                           g_free(current);
                           press(d, GTK_RESPONSE_CANCEL);
                         });
  EXPECT_EQ(title, "Export graphics profile");
  EXPECT_EQ(action, GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_EQ(filter, "JSON");
  EXPECT_EQ(name, "graphics-profile.json");
  EXPECT_FALSE(chosen);
}

// Two ways out without a choice, the cancel button and closing the window, must both give an empty
// optional. On the way it checks that several files use the open action with multiple selection,
// and that a folder dialog without a filter uses the folder action.
TEST_F(GtkDialogsTest, ACancelledDialogChoosesNothing) {
  bool multiple = false;
  GtkFileChooserAction action{};
  auto chosen = show_and(Dialog{.title = "HOFs", .filter = Filter{"HOF files", {"hof"}}, .choose = Choose::Files},
                         [&](GtkFileChooserDialog* d) {
                           multiple = gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(d));
                           action = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(d));
                           press(d, GTK_RESPONSE_CANCEL);
                         });
  EXPECT_TRUE(multiple);
  EXPECT_EQ(action, GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_FALSE(chosen);

  auto folder = show_and(Dialog{.title = "Choose the mod folder", .choose = Choose::Folder}, [&](GtkFileChooserDialog* d) {
    action = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(d));
    // Closing the window produces a response other than accept, so show treats it like a cancel.
    gtk_window_close(GTK_WINDOW(d));  // closed, not cancelled
  });
  EXPECT_EQ(action, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_FALSE(folder);
}
