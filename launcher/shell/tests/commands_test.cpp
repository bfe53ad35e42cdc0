/*
 * Checks the shell's commands: opening addresses and paths, file pickers, graphics profiles, the
 * zoom fitted to a window, the relaunch after an update and the DLSS answers on Linux. The
 * surroundings are replaced at their edges: a script named xdg-open stands first on PATH, a
 * scripted dialog returns prepared paths, and a fake window supplies size and scale. Started
 * programs report by appending lines to files, so the tests poll those files instead of waiting
 * for the processes. Where two programs run side by side, their lines are sorted before they are
 * compared as a whole.
 */
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "kelvara_launcher_app/commands.hpp"
#include "kelvara_launcher_app/nvidia_dlss.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/settings/graphics_profiles.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_store.hpp"
#include "shell_home.hpp"

using namespace kelvara_launcher_app;
using nlohmann::json;
namespace fs = std::filesystem;
using ruvo_launcher_lib::file_dialog::Dialog;

namespace {

// The "#!/bin/sh" line lets the kernel run the text directly, and the mode becomes read, write and
// execute for the owner, so the file can be started like an installed program.
void make_program(const fs::path& p, const std::string& script) {
  ruvo_testing::write_file(p, "#!/bin/sh\n" + script);
  fs::permissions(p, fs::perms::owner_all);
}

// Lines of a file another process writes, once there are `n` of them (or after 20 s).
std::vector<std::string> lines_when(const fs::path& file, std::size_t n) {
  std::vector<std::string> out;
  for (int i = 0; i < 2000; ++i) {
    // Each round reads the file from its start again, so lines from an earlier round must go or
    // they would be counted twice.
    out.clear();
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    if (out.size() >= n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After a time-out this is whatever the last round read, so callers have to check the count or
  // the contents.
  return out;
}

// Children of this process that ended and were not reaped.
int zombie_children() {
  int zombies = 0;
  const std::string me = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    // Entries of /proc that are no process, and processes that end between the listing and this
    // read, yield no line and are passed over.
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // The program name stands in parentheses and may itself contain blanks or ")", so the fields
    // are counted from the last ")". From "42 (a) b) Z 7" this leaves "Z 7": the state, then the
    // parent's id.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    zombies += (state == "Z" && ppid == me) ? 1 : 0;
  }
  return zombies;
}

// An xdg-open first on PATH that writes its arguments down once "go" exists.
class RecordingOpener : public ShellHome {
 protected:
  void SetUp() override {
    ShellHome::SetUp();
    // The script appends its argument count and its first argument as one line. The count shows
    // whether an address with a blank in it arrived as one argument.
    make_program(bin_ / "xdg-open", "while [ ! -e \"" + (bin_ / "go").string() + "\" ]; do sleep 0.01; done\n"
                                    "printf '%s|%s\\n' \"$#\" \"$1\" >> \"" + (bin_ / "opened").string() + "\"\n");
  }
  // Creating "go" releases the openers already waiting as well as those started later.
  std::vector<std::string> opened(std::size_t n) {
    ruvo_testing::write_file(bin_ / "go", "");
    return lines_when(bin_ / "opened", n);
  }

  ruvo_testing::TempDir bin_;
  // The system folders stay on PATH because the script calls sleep. This member must be declared
  // after bin_, whose path it uses.
  ruvo_testing::ScopedEnv path_{"PATH", bin_.path().string() + ":/usr/bin:/bin"};
};

class ScriptedDialogs : public ruvo_launcher_lib::file_dialog::Dialogs {
 public:
  // Stays in place until the test changes it, so dialogs shown one after another get the same
  // answer. No value and an empty list are two different answers.
  std::optional<std::vector<fs::path>> answer;
  std::vector<Dialog> shown;
  std::optional<std::vector<fs::path>> show(const Dialog& dialog) override {
    shown.push_back(dialog);
    return answer;
  }
};

}  // namespace

TEST_F(RecordingOpener, OnlyWebAddressesAreOpened) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.org/a b", true}, {"http://", true},         {"HTTPS://example.org", false},
      {"Http://example.org", false},     {" https://x.org", false}, {"mailto:someone@example.org", false},
      {"ftp://example.org", false},      {"", false},               {"javascript:alert(1)", false},
  };
  std::vector<std::string> expected;
  for (const auto& [url, opens] : cases) {
    auto answer = commands::open_url(url);
    if (opens) {
      ASSERT_TRUE(answer) << url << ": " << answer.error();
      EXPECT_EQ(*answer, json(true));
      expected.push_back("1|" + url);
    } else {
      ASSERT_FALSE(answer) << url;
      EXPECT_EQ(answer.error(), "not a web address");
    }
  }
  // The openers run side by side: their order is theirs.
  std::sort(expected.begin(), expected.end());
  auto lines = opened(expected.size());
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, expected);
}

TEST_F(RecordingOpener, OpenPathAnswersBeforeTheOpenerIsDoneAndReapsIt) {
  ruvo_testing::TempDir dir;
  fs::create_directories(dir / "a folder");
  ruvo_testing::write_file(dir / "file.txt", "x");
  // The link itself exists but its target does not. It has to count as missing below, so the check
  // must follow links.
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  // The opener is still waiting for "go" when these answer.
  EXPECT_EQ(commands::open_path((dir / "a folder").string()), json(true));
  EXPECT_EQ(commands::open_path((dir / "file.txt").string()), json(true));
  EXPECT_FALSE(fs::exists(bin_ / "opened"));
  const auto lines = opened(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 2), "1|");
  // The script writes its line before it exits, and it can be reaped only after that, so the
  // zombies get about 5 s to disappear.
  for (int i = 0; i < 500 && zombie_children() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(zombie_children(), 0);

  // The empty path is part of the list; its message is just " is not there".
  for (const fs::path& missing : {dir / "missing", dir / "dangling", fs::path()}) {
    auto answer = commands::open_path(missing.string());
    ASSERT_FALSE(answer) << missing;
    EXPECT_EQ(answer.error(), missing.string() + " is not there");
  }
  // The length 7 keeps the NUL inside the string: "/tmp", NUL, "/x". Cut off at the NUL, the text
  // would name /tmp, a folder that normally exists, so the command has to refuse it.
  EXPECT_FALSE(commands::open_path(std::string("/tmp\0/x", 7)));
}

TEST_F(RecordingOpener, OpenPathSpeaksThePlayersLanguage) {
  ruvo_launcher_lib::TextSource texts;
  texts.reference = "_version: 2\n";
  texts.catalogs = {{"de", R"("{path} is not there": "{path} gibt es nicht")"}};
  ruvo_launcher_lib::set_text_source_for_tests(texts);
  ruvo_testing::write_file(ruvo_launcher_lib::settings_path(),
                           ruvo_launcher_lib::settings_to_text(json{{"language", "de"}}, std::nullopt));
  // The path contains the text "{path}" itself. It must come out unchanged, so what was put into
  // the translated message may not be searched for placeholders again.
  EXPECT_EQ(commands::open_path("/no/such/{path}").error(), "/no/such/{path} gibt es nicht");
}

TEST_F(ShellHome, WithoutAnOpenerTheStartFailureIsTheAnswer) {
  ruvo_testing::TempDir empty;
  ruvo_testing::ScopedEnv path("PATH", empty.path().string());
  EXPECT_EQ(commands::open_url("https://example.org").error(), "No such file or directory");
  // This folder exists, so the error comes from starting the opener and not from the check of the
  // path, which has a different text.
  EXPECT_EQ(commands::open_path(empty.path().string()).error(), "No such file or directory");
}

TEST_F(ShellHome, PickersAnswerPathTextsOrNull) {
  ScriptedDialogs dialogs;
  // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
  // its own type and the braced list has no common one.
  for (auto* pick : {+[](ScriptedDialogs& d) { return commands::pick_file(d, "t"); },
                     +[](ScriptedDialogs& d) { return commands::pick_folder(d, "t"); },
                     +[](ScriptedDialogs& d) { return commands::pick_mod(d, true); },
                     +[](ScriptedDialogs& d) { return commands::pick_hofs(d, "t", "f"); },
                     +[](ScriptedDialogs& d) { return commands::graphics_profile_import(d); },
                     +[](ScriptedDialogs& d) { return commands::graphics_profile_export(d, "Night"); }}) {
    dialogs.answer.reset();
    EXPECT_EQ(pick(dialogs), json(nullptr));
    // A dialog that answers with no paths must be treated like a cancelled one, before a first
    // path is taken from the list.
    dialogs.answer = std::vector<fs::path>{};
    EXPECT_EQ(pick(dialogs), json(nullptr));
  }
  // The byte FF cannot occur in UTF-8 but can occur in a Linux file name. JSON needs UTF-8, so
  // U+FFFD (EF BF BD) takes its place. The literals are split because the "a" would otherwise be
  // read as part of the hex escape.
  dialogs.answer = std::vector<fs::path>{"/maps/b.hof", "/maps/\xff" "a.hof"};
  EXPECT_EQ(commands::pick_hofs(dialogs, "t", "f"), (json{"/maps/b.hof", "/maps/\xEF\xBF\xBD" "a.hof"}));
  // Two paths are still in the answer; a picker for a single path takes the first.
  EXPECT_EQ(commands::pick_folder(dialogs, "t"), json("/maps/b.hof"));
}

TEST_F(ShellHome, GraphicsProfilesTravelThroughTheDialogs) {
  ScriptedDialogs dialogs;
  const fs::path source = home_ / "night.json";
  ruvo_testing::write_file(source, R"({"name":"Night","graphics":{"msaa":4}})");
  dialogs.answer = std::vector<fs::path>{source};
  EXPECT_EQ(commands::graphics_profile_import(dialogs), json("Night"));

  const fs::path out = home_ / "out" / "exported.json";
  fs::create_directories(out.parent_path());
  dialogs.answer = std::vector<fs::path>{out};
  EXPECT_EQ(commands::graphics_profile_export(dialogs, "Night"), json(true));
  dialogs.answer = std::vector<fs::path>{out};
  // The exported file carries the name "Night", which the first import has already taken, so this
  // one is numbered.
  EXPECT_EQ(commands::graphics_profile_import(dialogs), json("Night (2)"));

  ruvo_testing::write_file(source, "not json");
  dialogs.answer = std::vector<fs::path>{source};
  EXPECT_EQ(commands::graphics_profile_import(dialogs).error(), "Invalid graphics profile file.");
  dialogs.answer = std::vector<fs::path>{out};
  // The dialog does name a target here, so the failure comes from the unknown profile and not from
  // a cancelled dialog.
  EXPECT_FALSE(commands::graphics_profile_export(dialogs, "No such profile"));
}

namespace {

// With the default values every call succeeds. A test puts an error into one field to make just
// that step fail.
class FakeWindow : public commands::ZoomWindow {
 public:
  commands::Answer<double> scale = 1.0;
  commands::Answer<std::pair<std::uint32_t, std::uint32_t>> size = std::pair<std::uint32_t, std::uint32_t>{1280, 800};
  commands::Answer<void> set_result;
  std::optional<double> zoom;

  commands::Answer<double> scale_factor() override { return scale; }
  commands::Answer<std::pair<std::uint32_t, std::uint32_t>> inner_size() override { return size; }
  commands::Answer<void> set_zoom(double factor) override {
    // A refused zoom is not recorded, so zoom holds a value only after a successful call.
    if (set_result) zoom = factor;
    return set_result;
  }
};

}  // namespace

TEST(FitZoom, FitsThePagesSizeToTheWindow) {
  // Width and height are physical pixels. 2560x1600 at scale 2 and 1920x1200 at scale 1.5 are both
  // 1280x800 after division by the scale, hence the same zoom of 0.9.
  struct Case {
    double scale;
    std::uint32_t w, h;
    double size, zoom;
  };
  // For 1920x1080 the height decides: (1080 / 820) to the power 0.7 is about 1.2126, and times 0.9
  // that gives 1.0914. Size 2 acts as 1.5 (1.63705) and size 0.5 as 0.7 (0.63). The smallest
  // windows stay at 0.9, and 7680x4320 stops at 1.8.
  const Case cases[] = {
      {1, 1280, 800, 1, 0.9},      {2, 2560, 1600, 1, 0.9},     {1.5, 1920, 1200, 1, 0.9},
      {1, 1920, 1080, 1, 1.0914},  {1, 1920, 1080, 2, 1.63705}, {1, 1280, 800, 0.5, 0.63},
      {1, 7680, 4320, 1, 1.8},     {1, 1440, 820, 1, 0.9},      {1, 1280, 800, 1.2, 1.08},
  };
  for (const Case& c : cases) {
    FakeWindow window;
    window.scale = c.scale;
    window.size = std::pair{c.w, c.h};
    auto answer = commands::fit_zoom(window, c.size);
    ASSERT_TRUE(answer);
    EXPECT_NEAR(answer->get<double>(), c.zoom, 5e-5) << c.w << "x" << c.h << " at " << c.scale << ", size " << c.size;
    EXPECT_EQ(window.zoom, answer->get<double>());
  }
  // A term that is not a number gives way to the other.
  EXPECT_NEAR(commands::zoom_for(1, std::nan(""), 1640, 1), 0.9 * std::pow(2.0, 0.7), 1e-9);
}

TEST(FitZoom, TheWindowsFailuresAreTheAnswer) {
  FakeWindow no_scale;
  no_scale.scale = tl::unexpected(std::string("no monitor"));
  EXPECT_EQ(commands::fit_zoom(no_scale, 1).error(), "no monitor");
  FakeWindow no_size;
  no_size.size = tl::unexpected(std::string("no size"));
  EXPECT_EQ(commands::fit_zoom(no_size, 1).error(), "no size");
  FakeWindow no_zoom;
  no_zoom.set_result = tl::unexpected(std::string("no web view"));
  EXPECT_EQ(commands::fit_zoom(no_zoom, 1).error(), "no web view");
}

TEST_F(ShellHome, UpdateRelaunchStartsTheNewProgramInItsFolderAndEnds) {
  ruvo_testing::TempDir install;
  const fs::path record = home_ / "started";
  // Each start leaves the program's own path, its working folder and its argument count.
  const std::string script = "printf '%s|%s|%s\\n' \"$0\" \"$(pwd)\" \"$#\" >> \"" + record.string() + "\"\n";
  make_program(install / "launcher-1.2", script);
  commands::InstallPlace place{install.path(), install / "launcher-1.2"};
  std::vector<int> exits;
  // Only notes the code, so the test process lives on to look at what was started.
  auto exit_app = [&](int code) { exits.push_back(code); };

  // No kelvara beside it: the program itself; a folder named kelvara does not count.
  fs::create_directories(install / "kelvara");
  EXPECT_EQ(commands::update_relaunch([&] { return ruvo_cfg::Result<commands::InstallPlace>(place); }, exit_app),
            json(true));
  fs::remove(install / "kelvara");
  // With a real program of that name in the folder, it is started instead of the one the install
  // place names.
  make_program(install / "kelvara", script);
  EXPECT_EQ(commands::update_relaunch([&] { return ruvo_cfg::Result<commands::InstallPlace>(place); }, exit_app),
            json(true));
  EXPECT_EQ(exits, (std::vector<int>{0, 0}));
  auto started = lines_when(record, 2);
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<std::string>{(install / "kelvara").string() + "|" + install.path().string() + "|0",
                                               (install / "launcher-1.2").string() + "|" + install.path().string() + "|0"}));
  EXPECT_NE(ruvo_testing::read_file(data() / "launcher.log")
                .find("update: starting " + (install / "kelvara").string() + " after the update"),
            std::string::npos);

  // Failures keep this program running.
  exits.clear();
  auto no_place = [] {
    return ruvo_cfg::Result<commands::InstallPlace>(
        tl::unexpected(ruvo_cfg::Error("no install place").context("the update cannot restart")));
  };
  // The context is put in front of the cause, joined by a colon.
  EXPECT_EQ(commands::update_relaunch(no_place, exit_app).error(), "the update cannot restart: no install place");
  // Without the execute bit the start fails. The answer is that failure; there is no second try
  // with launcher-1.2.
  fs::permissions(install / "kelvara", fs::perms::owner_read);
  EXPECT_EQ(commands::update_relaunch([&] { return ruvo_cfg::Result<commands::InstallPlace>(place); }, exit_app).error(),
            "Permission denied");
  EXPECT_TRUE(exits.empty());
}

TEST_F(ShellHome, TheRunningProgramsInstallPlaceIsTheUpdaters) {
  // This test program lives in a build tree: the updater will not replace it.
  auto place = commands::running_install_place();
  ASSERT_FALSE(place);
  EXPECT_TRUE(place.error().message.starts_with("this is a development build")) << place.error().message;
  // The relaunch passes the same error on, and the callback makes the test fail if an exit is
  // asked for.
  EXPECT_EQ(commands::update_relaunch(commands::running_install_place, [](int) { FAIL(); }).error(),
            ruvo_cfg::err(place.error()));
}

TEST(NvidiaDlss, TheLinuxBuildHasNoneAndInstallsNone) {
  // The JSON library keeps object keys sorted, so the whole text can be compared.
  EXPECT_EQ(nvidia_dlss::status().dump(),
            R"({"installed":false,"missing":["sl.interposer.dll","sl.common.dll","sl.dlss.dll","nvngx_dlss.dll"],)"
            R"("rtx":false,"supported":false})");
  // The license is checked before the platform: without acceptance even Linux gets the license
  // text.
  EXPECT_EQ(nvidia_dlss::install(false).error(), "Read and accept the NVIDIA SDK license before installing");
  EXPECT_EQ(nvidia_dlss::install(true).error(), "NVIDIA DLSS installation is available only on Windows");
  EXPECT_EQ(nvidia_dlss::status(), nvidia_dlss::status());
}
