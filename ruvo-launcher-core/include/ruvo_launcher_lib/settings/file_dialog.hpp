// The pickers behind the shell's dialog commands. Each one describes a single
// native file dialog (title, filter, suggested name, what is chosen) and hands
// it to the host's `Dialogs`, which shows it modally; the pickers never look
// at what was chosen. The desktop program shows GTK's native file chooser,
// tests a scripted fake.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ruvo_launcher_lib::file_dialog {

enum class Choose { Folder, File, Files, SaveFile };

struct Filter {
  std::string name;
  std::vector<std::string> extensions;  // without the point
};

struct Dialog {
  std::string title;
  std::optional<Filter> filter;
  std::optional<std::string> suggested_name;
  Choose choose = Choose::File;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows the dialog and holds the caller until it closes: the chosen paths in
  // the dialog's order, none when it was cancelled or closed.
  virtual std::optional<std::vector<std::filesystem::path>> show(const Dialog& dialog) = 0;
};

std::optional<std::filesystem::path> pick_folder(Dialogs& dialogs, const std::string& title);
std::optional<std::filesystem::path> pick_file(Dialogs& dialogs, const std::string& title);
// Several HOF files; none (never an empty list) when cancelled.
std::optional<std::vector<std::filesystem::path>> pick_hofs(Dialogs& dialogs, const std::string& title,
                                                            const std::string& filter_name);
// An archive file when `archive`, otherwise a folder.
std::optional<std::filesystem::path> pick_mod(Dialogs& dialogs, bool archive);
// The save dialog of an export, or the open dialog of an import.
std::optional<std::filesystem::path> pick_graphics_profile(Dialogs& dialogs, bool export_profile);

}  // namespace ruvo_launcher_lib::file_dialog
