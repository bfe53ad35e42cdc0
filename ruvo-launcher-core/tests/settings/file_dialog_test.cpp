/*
 * Runs the picker functions against a scripted Dialogs object and checks both halves of a call:
 * the Dialog a picker hands over, and what it makes of the answer. ScriptedDialogs keeps what it
 * was shown and returns a prepared answer, picker_cases pairs pickers with the Dialog they must
 * describe, and expect_dialog compares the two. The translation test installs its texts and a
 * settings file first, since the pickers take no language argument.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/settings/file_dialog.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_store.hpp"

using namespace ruvo_launcher_lib;
using namespace ruvo_launcher_lib::file_dialog;
namespace fs = std::filesystem;

namespace {

// Records every dialog and answers what the test scripted.
class ScriptedDialogs : public Dialogs {
 public:
  // Unset stands for a cancelled dialog. A set but empty vector is a different answer, a dialog
  // confirmed without a path, and the tests use both.
  std::optional<std::vector<fs::path>> answer;
  // Holds copies, so a test can read them after the picker's own Dialog is gone.
  std::vector<Dialog> shown;

  std::optional<std::vector<fs::path>> show(const Dialog& dialog) override {
    shown.push_back(dialog);
    // The answer is not used up: later calls get the same one until the test changes it.
    return answer;
  }
};

struct PickerCase {
  const char* name;
  std::function<bool(Dialogs&)> pick;  // true when the picker chose something
  Dialog expected;
};

// Each lambda reduces its picker's result to has_value(), so pickers with different arguments and
// results fit one signature. Members left out of an expected Dialog keep their defaults, so a
// missing filter is part of the expectation too.
std::vector<PickerCase> picker_cases() {
  return {
      {"folder", [](Dialogs& d) { return pick_folder(d, "Pick it").has_value(); },
       Dialog{.title = "Pick it", .choose = Choose::Folder}},
      {"file", [](Dialogs& d) { return pick_file(d, "A file").has_value(); },
       Dialog{.title = "A file", .choose = Choose::File}},
      {"hofs", [](Dialogs& d) { return pick_hofs(d, "HOFs", "HOF files").has_value(); },
       Dialog{.title = "HOFs", .filter = Filter{"HOF files", {"hof"}}, .choose = Choose::Files}},
      {"mod archive", [](Dialogs& d) { return pick_mod(d, true).has_value(); },
       Dialog{.title = "Choose a mod archive", .filter = Filter{"Mod archive", {"zip", "7z", "rar"}},
              .choose = Choose::File}},
      {"mod folder", [](Dialogs& d) { return pick_mod(d, false).has_value(); },
       Dialog{.title = "Choose the mod folder", .choose = Choose::Folder}},
      {"profile export", [](Dialogs& d) { return pick_graphics_profile(d, true).has_value(); },
       Dialog{.title = "Export graphics profile", .filter = Filter{"JSON", {"json"}},
              .suggested_name = "graphics-profile.json", .choose = Choose::SaveFile}},
      {"profile import", [](Dialogs& d) { return pick_graphics_profile(d, false).has_value(); },
       Dialog{.title = "Import graphics profile", .filter = Filter{"JSON", {"json"}}, .choose = Choose::File}},
  };
}

void expect_dialog(const Dialog& got, const Dialog& want, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.choose, want.choose);
  EXPECT_EQ(got.suggested_name, want.suggested_name);
  // Guards the dereferences below: if only one side has a filter, the helper stops here.
  ASSERT_EQ(got.filter.has_value(), want.filter.has_value());
  if (want.filter) {
    EXPECT_EQ(got.filter->name, want.filter->name);
    EXPECT_EQ(got.filter->extensions, want.filter->extensions);
  }
}

}  // namespace

class FilePickers : public CoreHome {};

TEST_F(FilePickers, EachPickerDescribesItsDialogAndACancelChoosesNothing) {
  for (const PickerCase& c : picker_cases()) {
    ScriptedDialogs dialogs;
    // The answer is still unset, so this first call is the cancel.
    EXPECT_FALSE(c.pick(dialogs)) << c.name;
    ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
    expect_dialog(dialogs.shown[0], c.expected, c.name);

    dialogs.answer = std::vector<fs::path>{"/chosen/one"};
    EXPECT_TRUE(c.pick(dialogs)) << c.name;
  }
}

TEST_F(FilePickers, HofsComeInTheDialogsOrderAndAnEmptyChoiceIsNone) {
  ScriptedDialogs dialogs;
  dialogs.answer = std::vector<fs::path>{"/maps/b.hof", "/maps/a.hof"};
  // The answer is not in alphabetical order, so a picker that sorted its result would fail here.
  EXPECT_EQ(pick_hofs(dialogs, "t", "f"), dialogs.answer);
  dialogs.answer = std::vector<fs::path>{};
  // An empty list must come back as nullopt, not as a set optional holding nothing; the
  // single-file picker below follows the same rule.
  EXPECT_EQ(pick_hofs(dialogs, "t", "f"), std::nullopt);
  EXPECT_EQ(pick_file(dialogs, "t"), std::nullopt);
}

TEST_F(FilePickers, FixedTitlesAreTranslatedTheJsonFilterNameIsNot) {
  TextSource texts;
  texts.reference = "_version: 2\n";
  // The catalog has an entry for "JSON" on purpose: without it the filter name would stay "JSON"
  // even if it were looked up, and the last check would prove nothing.
  texts.catalogs = {{"de", R"("Choose a mod archive": "Mod-Archiv wählen"
"Mod archive": "Mod-Archiv"
"Import graphics profile": "Grafikprofil importieren"
"JSON": "nie übersetzt"
)"}};
  set_text_source_for_tests(texts);
  // The language is taken from the settings file, so this must be written before the pickers run.
  ruvo_testing::write_file(settings_path(), settings_to_text(nlohmann::json{{"language", "de"}}, std::nullopt));

  ScriptedDialogs dialogs;
  pick_mod(dialogs, true);
  pick_graphics_profile(dialogs, false);
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[0].title, "Mod-Archiv wählen");
  EXPECT_EQ(dialogs.shown[0].filter->name, "Mod-Archiv");
  EXPECT_EQ(dialogs.shown[1].title, "Grafikprofil importieren");
  EXPECT_EQ(dialogs.shown[1].filter->name, "JSON");
}
