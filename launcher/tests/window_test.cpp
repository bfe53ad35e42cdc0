// The desktop program run for real on a virtual display (the test runs under
// xvfb-run and dbus-run-session): the self-test in a hidden window, the window
// of a normal start, the presence shown to a Discord client on this machine,
// and a start without any display.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fake_releases.hpp"
#include "ruvo_testing/stand_in_launcher.hpp"
#include "ruvo_testing/zip_writer.hpp"
#include "ruvo_testing/fake_discord.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/drive_fixture.hpp"
#include "ruvo_testing/installation.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ruvo_testing::ScopedEnv;
using ruvo_testing::TempDir;

// How long a window may take to show, and the program to end once it is
// closed: a sanitizer build of a web view starting beside a full test run on
// two cores takes much longer than alone.
constexpr auto kWindowShows = 90s;
constexpr auto kWindowCloses = 60s;

// A 1 x 1 PNG.
const std::string picture = ruvo_testing::bytes(
    {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
     0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
     0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D,
     0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82});

struct Started {
  pid_t pid = -1;
  fs::path out;
  fs::path err;
};

// Starts a program with its output in files of the folder, in the test's environment.
Started start(const std::string& program, const fs::path& folder) {
  Started s{-1, folder / "stdout", folder / "stderr"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string p = program;
  char* argv[] = {p.data(), nullptr};
  if (::posix_spawn(&s.pid, p.c_str(), &actions, nullptr, argv, environ) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return s;
}

// The exit code, none when the program had not ended within the limit (it is then killed).
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit, const std::function<void()>& meanwhile = {}) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return std::nullopt;
}

// A short tool's standard output (xdotool, import, the close helper). A tool
// that has not ended after 60 s is named on standard error and stopped, so a
// stuck one fails its test instead of holding up the whole run.
std::string tool(std::vector<std::string> args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  const auto until = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd in{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&in, 1, static_cast<int>(left.count())) == 0) {
      std::cerr << "stopped " << args.front() << ": it had not ended after 60 s\n";
      if (rc == 0) ::kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (rc == 0) ::waitpid(pid, nullptr, 0);
  return out;
}

std::vector<std::string> visible_windows() {
  std::vector<std::string> ids;
  const std::string out = tool({"xdotool", "search", "--onlyvisible", "--name", "^Kelvara$"});
  std::size_t at = 0;
  for (std::size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) ids.push_back(out.substr(at, nl - at));
  return ids;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string fmt_name(int w, int h, const std::string& theme) {
  return "frame-" + std::to_string(w) + "x" + std::to_string(h) + "-" + theme + ".png";
}

// The line of the report's list that names this check, if any.
std::optional<std::string> line_of(const nlohmann::json& list, const std::string& check) {
  for (const auto& l : list) {
    const std::string s = l.get<std::string>();
    if (s == check || s.rfind(check + ": ", 0) == 0) return s;
  }
  return std::nullopt;
}

// The fake engine's service as the self-test meets it: the controllers with
// empty lists (the script has no "pads" steps) and the key names with a label
// per asked action.
constexpr const char* kService = R"({"key_actions": [{"labels": {"en": {"horn": "Horn"}}}]})";

// The drive fixture in a generated installation and the content folder, with
// a picture in every map's folder and in the folder of the probe's own listed
// map; the fake engine with its service scripted; the test's HOME; self-test
// mode with the given name.
struct SelfTestRun {
  TempDir t;
  ScopedEnv home{"HOME", t.path().string()};
  ScopedEnv content{"RUVO_CONTENT", (t / "content").string()};
  ScopedEnv root{"RUVO_ROOT", ruvo_testing::make_installation(t / "RUVO 2").string()};
  ScopedEnv engine{"KELVARA_BIN", ruvo_testing::fake_kelvara().string()};
  ScopedEnv service{"FAKE_SERVICE_SCRIPT", (t / "service-script.json").string()};
  ScopedEnv mode;
  explicit SelfTestRun(const std::string& name = "1") : mode("KELVARA_LAUNCHER_SELFTEST", name) {
    ruvo_testing::content::write_drive_fixture(t / "RUVO 2", t / "content");
    ruvo_testing::write_file(t / "service-script.json", kService);
    for (const fs::path& map : {t / "content" / "maps" / "Selftest", t / "content" / "maps" / "Oberau\u2013Land",
                                t / "RUVO 2" / "maps" / "Haselmark", t / "RUVO 2" / "maps" / "Kossfeld-Nord"}) {
      ruvo_testing::write_file(map / "picture.jpg", picture);
    }
  }

  int code = -1;
  bool ever_visible = false;
  std::string out, err;
  nlohmann::json report;

  void run(const std::string& program) {
    const Started s = start(program, t.path());
    ASSERT_GT(s.pid, 0);
    const auto ended = wait_exit(s.pid, 300s, [&] { ever_visible = ever_visible || !visible_windows().empty(); });
    ASSERT_TRUE(ended.has_value()) << "the self-test did not end";
    code = *ended;
    out = ruvo_testing::read_file(s.out);
    err = ruvo_testing::read_file(s.err);
    report = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << out << err;
  }
};

// The checks a report's list names, in its order: each line as the name of
// the check it begins with (the longest that fits), else as it stands.
std::vector<std::string> names_of(const nlohmann::json& list, const std::vector<std::string>& checks) {
  std::vector<std::string> names;
  for (const auto& l : list) {
    const std::string s = l.get<std::string>();
    std::string name = s;
    std::size_t best = 0;
    for (const std::string& check : checks) {
      if (check.size() > best && (s == check || s.rfind(check + ": ", 0) == 0)) {
        name = check;
        best = check.size();
      }
    }
    names.push_back(name);
  }
  return names;
}

// Every check the page's self-test makes on the drive fixture, in order;
// "full" adds the game's renderer and route map after the content picture.
std::vector<std::string> page_checks(bool full) {
  std::vector<std::string> checks = {"bootstrap", "RUVO 2 found", "maps read", "weather read", "buses read",
                                     "timetable read", "translations", "font Inter", "ruvo:// picture"};
  if (full) checks.insert(checks.end(), {"bus preview (game renderer)", "route map"});
  for (const char* id : {"drive", "depot", "multiplayer", "profile", "mods", "plugins", "settings", "controls", "games",
                         "tutorials", "timetable", "addons", "setup"}) {
    checks.push_back(std::string("page ") + id);
    checks.push_back(std::string("no dashes on ") + id);
  }
  for (const char* layout : {"bigmap", "control", "classicplus", "classic"}) {
    checks.push_back(std::string("page drive (") + layout + ")");
  }
  for (const char* theme : {"dark", "light", "system light", "system dark"}) checks.push_back(std::string("theme ") + theme);
  checks.insert(checks.end(), {"game controllers", "key action names", "page controls: game controllers", "no script errors"});
  return checks;
}

}  // namespace

// The page's self-test in the hidden window on the drive fixture, with the
// fake engine's service: every check passes, the report goes to standard
// output, and the player's theme and Drive layout are as before (the probe's
// page, run afterwards in the same HOME, reads the window's storage).
TEST(Window, SelfTestReportsOnStandardOutputAndNeverShowsTheWindow) {
  SelfTestRun r;
  const std::string set = tool({KELVARA_LAUNCHER_APP, "--cli", "save_settings", R"({"ui_theme":"light"})"});
  ASSERT_TRUE(contains(set, "\"ui_theme\": \"light\"")) << set;
  ASSERT_NO_FATAL_FAILURE(r.run(KELVARA_LAUNCHER_APP));
  EXPECT_FALSE(r.ever_visible);
  EXPECT_TRUE(contains(r.err, "page Started: kelvara://localhost/index.html\n")) << r.err;
  EXPECT_TRUE(contains(r.err, "page Finished: kelvara://localhost/index.html\n")) << r.err;
  EXPECT_EQ(r.out, r.report.dump(2) + "\n");
  EXPECT_EQ(r.report["failed"], nlohmann::json::array()) << r.out;
  EXPECT_EQ(r.report["errors"], nlohmann::json::array());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(names_of(r.report["passed"], page_checks(false)), page_checks(false)) << r.out;
  EXPECT_TRUE(r.report["version"] == "0.3.59" && r.report["seconds"].is_number()) << r.out;
  const std::vector<std::string> details = {
      "bootstrap: 0.3.59", "RUVO 2 found: " + (r.t / "RUVO 2").string(), "maps read: 3", "weather read: 4",
      "buses read: 12", "timetable read: 0 lines", "translations: en",
      "ruvo:// picture: ruvo://localhost/content/maps/Haselmark/picture.jpg 200", "page drive: Drive",
      "page multiplayer: Servers", "page addons: Add-ons", "page drive (classic): Drive",
      "theme system light: light, ui_theme light, saved", "theme system dark: dark, ui_theme dark, saved",
      "game controllers: 0 set up, 0 connected", "key action names: Horn"};
  for (const std::string& detail : details) {
    EXPECT_EQ(line_of(r.report["passed"], detail.substr(0, detail.find(": "))), detail) << r.out;
  }
  const auto tab = line_of(r.report["passed"], "page controls: game controllers");
  EXPECT_TRUE(tab && contains(*tab, ": Controls")) << r.out;

  // The player's theme is in the settings again, and the page's own storage
  // holds the theme it had and no Drive layout (none was stored before). The
  // probe's page reads that storage: started under the launcher's program
  // name, the probe has the launcher's web data folder.
  const std::string settings = tool({KELVARA_LAUNCHER_APP, "--cli", "settings"});
  EXPECT_TRUE(contains(settings, "\"ui_theme\": \"light\"")) << settings;
  const fs::path as_launcher = r.t / "probe" / fs::path(KELVARA_LAUNCHER_APP).filename();
  fs::create_directories(as_launcher.parent_path());
  fs::create_symlink(KELVARA_LAUNCHER_PROBE, as_launcher);
  ASSERT_NO_FATAL_FAILURE(r.run(as_launcher.string()));
  EXPECT_EQ(r.report["stored"], nlohmann::json({{"theme", "light"}, {"launcher_layout", nullptr}})) << r.out;
}

// The window's own checks on the probe's test page: the bridge's answers and
// error texts, content pictures through the scheme and as bytes, the page's
// policy and an event pushed by the program. The probe also launches a drive
// from the running window: the engine holds the standard streams and no other
// descriptor of the window.
TEST(Window, EventsAndContentPicturesReachThePage) {
  SelfTestRun r;
  const fs::path descriptors = r.t / "engine-descriptors.txt";
  ScopedEnv sleep("FAKE_KELVARA_SLEEP_MS", "60000");
  ScopedEnv launch("KELVARA_PROBE_LAUNCH", R"({"duty": {"map": "M", "bus": "B", "time": ""}})");
  ScopedEnv report("FAKE_KELVARA_FDS", descriptors.string());
  ASSERT_NO_FATAL_FAILURE(r.run(KELVARA_LAUNCHER_PROBE));
  EXPECT_FALSE(r.ever_visible);
  for (const char* check : {"bridge object", "bootstrap: 0.3.59", "unknown command", "unknown name", "missing args",
                            "argument type", "event", "missing ruvo picture", "call_bytes", "ruvo content type: image/jpeg",
                            "page content type: text/html", "navigation elsewhere refused", "new window refused",
                            "inline script blocked", "inline style applies"}) {
    EXPECT_TRUE(line_of(r.report["passed"], check)) << check << "\n" << r.out;
  }
  // A message nested past the launcher's limit is answered, and the program lives.
  for (const char* check : {"nested arguments", "nested message"}) {
    EXPECT_EQ(line_of(r.report["passed"], check), std::string(check) + ": an invocation is JSON nested at most 256 levels deep")
        << r.out;
  }
  // The probe's listed map's picture, through the scheme and as bytes.
  const auto shown = line_of(r.report["passed"], "ruvo picture");
  EXPECT_TRUE(shown && contains(*shown, "maps/Selftest/picture.jpg: image loaded, fetch ")) << r.out;
  EXPECT_EQ(r.report["failed"], nlohmann::json::array()) << r.out;
  EXPECT_EQ(r.code, 0);
  ASSERT_TRUE(fs::exists(descriptors)) << "the probe launched nothing";
  EXPECT_EQ(ruvo_testing::read_file(descriptors), "0 1 2\n");
}

// "full": the game's renderer draws the bus and reads the route map through
// the fake engine's service, and the controller commands go through it too
// (scripted with a connected wheel): the self-test reads the live state and
// draws the Controls page's game-controllers tab.
TEST(Window, TheFullSelfTestReachesTheGameAndTheControllersThroughTheFakeService) {
  SelfTestRun r("full");
  ruvo_testing::write_file(r.t / "service-script.json", R"({"pads": {"state": [{"connected": [{"name": "Selftest Wheel",
    "axes": [[0, 0.5]], "buttons": 4, "ff": true}]}]}, "key_actions": [{"labels": {"en": {"horn": "Horn"}}}]})");
  ASSERT_NO_FATAL_FAILURE(r.run(KELVARA_LAUNCHER_APP));
  EXPECT_FALSE(r.ever_visible);
  EXPECT_EQ(r.report["failed"], nlohmann::json::array()) << r.out;
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(names_of(r.report["passed"], page_checks(true)), page_checks(true)) << r.out;
  const auto preview = line_of(r.report["passed"], "bus preview (game renderer)");
  EXPECT_TRUE(preview && contains(*preview, ": Vehicles/Brakel_DX4/city12_2.bus, ") && contains(*preview, " bytes of JPEG"))
      << r.out;
  const auto map = line_of(r.report["passed"], "route map");
  EXPECT_TRUE(map && contains(*map, " roads, 0 route lanes, 0 stops, 3 entry points")) << r.out;
  EXPECT_EQ(line_of(r.report["passed"], "game controllers"), "game controllers: 0 set up, 1 connected") << r.out;
  EXPECT_TRUE(line_of(r.report["passed"], "page controls: game controllers")) << r.out;
}

TEST(Window, SelfTestThatNeverReportsEndsWithCodeOne) {
  SelfTestRun r;
  ScopedEnv limit("KELVARA_LAUNCHER_SELFTEST_LIMIT", "3");
  const Started s = start(KELVARA_LAUNCHER_SILENT, r.t.path());
  ASSERT_GT(s.pid, 0);
  EXPECT_EQ(wait_exit(s.pid, 60s), std::optional<int>(1));
  EXPECT_EQ(ruvo_testing::read_file(s.out), "");
  const std::string err = ruvo_testing::read_file(s.err);
  EXPECT_TRUE(contains(err, "the self-test did not report within 3 seconds\n")) << err;
}

TEST(Window, NormalStartShowsTheWindowAndClosingEndsWithZero) {
  TempDir t;
  ScopedEnv home("HOME", t.path().string());
  ScopedEnv mode("KELVARA_LAUNCHER_SELFTEST", std::nullopt);
  ScopedEnv content("RUVO_CONTENT", (t / "content").string());
  ScopedEnv root("RUVO_ROOT", ruvo_testing::make_installation(t / "RUVO 2").string());
  // The page warms the engine's preview service at start; the fake engine logs what it receives.
  const fs::path service_log = t / "service.log";
  ScopedEnv engine("KELVARA_BIN", ruvo_testing::fake_kelvara().string());
  ScopedEnv log("FAKE_SERVICE_LOG", service_log.string());
  const Started s = start(KELVARA_LAUNCHER_APP, t.path());
  ASSERT_GT(s.pid, 0);

  // Shown when the page has loaded, at the latest 5 s after the window was
  // built; the slack covers the program's own start under sanitizers on a
  // small, busy machine (two cores running other tests beside it).
  std::vector<std::string> ids;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (ids.empty() && std::chrono::steady_clock::now() < until) {
    int status = 0;
    ASSERT_EQ(::waitpid(s.pid, &status, WNOHANG), 0) << "the program ended: " << ruvo_testing::read_file(s.err);
    ids = visible_windows();
    if (ids.empty()) std::this_thread::sleep_for(50ms);
  }
  if (ids.size() != 1u) wait_exit(s.pid, 0ms);
  ASSERT_EQ(ids.size(), 1u);
  const std::string geometry = tool({"xdotool", "getwindowgeometry", "--shell", ids[0]});
  EXPECT_TRUE(contains(geometry, "WIDTH=1280\n") && contains(geometry, "HEIGHT=800\n")) << geometry;

  // For a person to look at: the window as drawn.
  std::this_thread::sleep_for(1s);
  fs::remove(KELVARA_SCREENSHOT);
  tool({"import", "-window", ids[0], KELVARA_SCREENSHOT});
  EXPECT_GT(fs::exists(KELVARA_SCREENSHOT) ? fs::file_size(KELVARA_SCREENSHOT) : 0u, 0u);

  // The service is running and has been asked to warm up.
  const auto service_text = [&] { return fs::exists(service_log) ? ruvo_testing::read_file(service_log) : std::string(); };
  for (int i = 0; i < 400 && !contains(service_text(), "\"warm\""); ++i) std::this_thread::sleep_for(50ms);
  const std::string before = service_text();
  ASSERT_TRUE(contains(before, "\"warm\"")) << before;
  const std::size_t at = before.find("start ");
  ASSERT_NE(at, std::string::npos) << before;
  const pid_t service = static_cast<pid_t>(std::stol(before.substr(at + 6)));

  tool({KELVARA_CLOSE_WINDOW, ids[0]});
  EXPECT_EQ(wait_exit(s.pid, kWindowCloses), std::optional<int>(0));
  EXPECT_EQ(ruvo_testing::read_file(s.out), "") << "the report is printed only in self-test mode";

  // Closing told the service to quit, and no service process is left behind.
  std::string after = service_text();
  while (!after.empty() && after.back() == '\n') after.pop_back();
  const std::string last = after.substr(after.rfind('\n') + 1);
  EXPECT_EQ(nlohmann::json::parse(last, nullptr, false).value("cmd", ""), "quit") << after;
  bool gone = false;
  for (int i = 0; i < 40 && !gone; ++i) {
    gone = ::kill(service, 0) != 0;
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone) << "the service process " << service << " is still there";
}

// The window's first visible id, waited for while the program runs; none when it ended.
std::optional<std::string> window_of(pid_t pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != 0) return std::nullopt;
    const auto ids = visible_windows();
    if (!ids.empty()) return ids.front();
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

// A close while a new version is being put in place is refused without a
// word; once it is in place, closing ends the program.
TEST(Window, ClosingWaitsWhileAnUpdateIsPutInPlace) {
  TempDir t;
  ScopedEnv home("HOME", t.path().string());
  ScopedEnv mode("KELVARA_LAUNCHER_SELFTEST", std::nullopt);
  ScopedEnv content("RUVO_CONTENT", (t / "content").string());
  ScopedEnv root("RUVO_ROOT", ruvo_testing::make_installation(t / "RUVO 2").string());
  ScopedEnv engine("KELVARA_BIN", ruvo_testing::fake_kelvara().string());
  ruvo_testing::http::Server server;
  ruvo_testing::http::FakeReleases fake(server);
  fs::create_directories(t / ".kelvara");
  ruvo_testing::write_file(t / ".kelvara" / "endpoints.json", fake.endpoints().dump());
  fake.broken({});
  const fs::path program = ruvo_testing::write_stand_in_launcher(t / "app", ruvo_testing::StandInLauncher::answers);
  ruvo_testing::http::FakeRelease next{"v99.0.0"};
  next.archive = ruvo_testing::ZipWriter()
                     .add(ruvo_testing::ZipMember("kelvara", ruvo_testing::read_file(program)).with_unix_mode(0100755))
                     .build()
                     .bytes;
  fake.latest(next);
  const fs::path hold = t / "hold";
  ruvo_testing::write_file(hold, "");
  ScopedEnv update("KELVARA_PROBE_UPDATE", program.string());
  ScopedEnv held("KELVARA_PROBE_HOLD", hold.string());
  const Started s = start(KELVARA_LAUNCHER_PROBE, t.path());
  ASSERT_GT(s.pid, 0);
  const auto id = window_of(s.pid, kWindowShows);
  ASSERT_TRUE(id) << ruvo_testing::read_file(s.err);
  const auto appears = [](const fs::path& p, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(p) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    return fs::exists(p);
  };
  ASSERT_TRUE(appears(fs::path(hold.string() + ".reached"), 60s)) << ruvo_testing::read_file(s.err);

  tool({KELVARA_CLOSE_WINDOW, *id});
  std::this_thread::sleep_for(1s);
  int status = 0;
  EXPECT_EQ(::waitpid(s.pid, &status, WNOHANG), 0) << "the program ended during the install";
  const auto ids = visible_windows();
  EXPECT_NE(std::find(ids.begin(), ids.end(), *id), ids.end()) << "the window is no longer mapped";

  fs::remove(hold);
  ASSERT_TRUE(appears(fs::path(hold.string() + ".restarting"), 60s));
  tool({KELVARA_CLOSE_WINDOW, *id});
  EXPECT_EQ(wait_exit(s.pid, kWindowCloses), std::optional<int>(0));
}

// The mean brightness (0 to 255) of a region of a picture.
int brightness(const fs::path& picture, const std::string& region) {
  const std::string out = tool({"convert", picture.string(), "-crop", region, "+repage", "-colorspace", "Gray",
                                "-format", "%[fx:int(255*mean)]", "info:"});
  int value = -1;
  std::from_chars(out.data(), out.data() + out.size(), value);
  return value;
}

// For a person to look at, and checked for the theme: the frame at the
// window's first size and a smaller one, dark and then light (the engine's
// theme setting, which the page's theme follows at start).
TEST(Window, ScreenshotsOfTheFrameInBothThemesAtTwoSizes) {
  for (const std::string theme : {"dark", "light"}) {
    TempDir t;
    ScopedEnv home("HOME", t.path().string());
    ScopedEnv mode("KELVARA_LAUNCHER_SELFTEST", std::nullopt);
    ScopedEnv content("RUVO_CONTENT", (t / "content").string());
    ScopedEnv root("RUVO_ROOT", ruvo_testing::make_installation(t / "RUVO 2").string());
    ScopedEnv engine("KELVARA_BIN", ruvo_testing::fake_kelvara().string());
    if (theme == "light") {
      const std::string set = tool({KELVARA_LAUNCHER_APP, "--cli", "save_settings", R"({"ui_theme":"light"})"});
      ASSERT_TRUE(contains(set, "\"ui_theme\": \"light\"")) << set;
    }
    const Started s = start(KELVARA_LAUNCHER_APP, t.path());
    ASSERT_GT(s.pid, 0);
    const auto id = window_of(s.pid, kWindowShows);
    if (!id) wait_exit(s.pid, 0ms);
    ASSERT_TRUE(id) << ruvo_testing::read_file(s.err);
    for (const auto& [w, h] : {std::pair{1280, 800}, std::pair{960, 620}}) {
      tool({"xdotool", "windowsize", *id, std::to_string(w), std::to_string(h)});
      // The page fits its zoom 100 ms after the last resize, then draws: on
      // a busy machine that can take a while, so the window is photographed
      // until it shows the size and the theme, for 30 s at most.
      std::this_thread::sleep_for(1500ms);
      const fs::path shot = fs::path(KELVARA_UI_SCREENSHOTS) / fmt_name(w, h, theme);
      fs::create_directories(shot.parent_path());
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      std::string geometry;
      int level = -1;
      const auto shown = [&] { return geometry == size && (theme == "dark" ? level < 60 : level > 200); };
      for (const auto until = std::chrono::steady_clock::now() + 30s; !shown() && std::chrono::steady_clock::now() < until;) {
        if (level >= 0) std::this_thread::sleep_for(500ms);
        fs::remove(shot);
        tool({"import", "-window", *id, shot.string()});
        ASSERT_TRUE(fs::exists(shot)) << shot;
        geometry = tool({"identify", "-format", "%wx%h", shot.string()});
        // The page's own area, right of the menu and below the heading.
        level = brightness(shot, "200x200+" + std::to_string(w / 2) + "+" + std::to_string(h / 2));
      }
      EXPECT_EQ(geometry, size);
      if (theme == "dark") {
        EXPECT_LT(level, 60) << shot;
      } else {
        EXPECT_GT(level, 200) << shot;
      }
    }
    tool({KELVARA_CLOSE_WINDOW, *id});
    EXPECT_EQ(wait_exit(s.pid, kWindowCloses), std::optional<int>(0)) << ruvo_testing::read_file(s.err);
  }
}

// A drive started from the command line in the same HOME as the open window
// ends on an error: the window's watcher tells the page, which shows the crash
// dialog over itself. In the light theme the dimmed page shows that it is up.
TEST(Window, AGameEndingOnAnErrorBringsUpTheCrashDialog) {
  TempDir t;
  ScopedEnv home("HOME", t.path().string());
  ScopedEnv mode("KELVARA_LAUNCHER_SELFTEST", std::nullopt);
  ScopedEnv content("RUVO_CONTENT", (t / "content").string());
  ScopedEnv root("RUVO_ROOT", ruvo_testing::make_installation(t / "RUVO 2").string());
  ScopedEnv engine("KELVARA_BIN", ruvo_testing::fake_kelvara().string());
  const std::string set = tool({KELVARA_LAUNCHER_APP, "--cli", "save_settings", R"({"ui_theme":"light"})"});
  ASSERT_TRUE(contains(set, "\"ui_theme\": \"light\"")) << set;
  const Started s = start(KELVARA_LAUNCHER_APP, t.path());
  ASSERT_GT(s.pid, 0);
  const auto id = window_of(s.pid, kWindowShows);
  if (!id) wait_exit(s.pid, 0ms);
  ASSERT_TRUE(id) << ruvo_testing::read_file(s.err);
  const fs::path shot = fs::path(KELVARA_UI_SCREENSHOTS) / "crash-window.png";
  fs::create_directories(shot.parent_path());
  // The top right corner of the page, away from the dialog and the corner messages.
  const std::string corner = "120x40+1140+16";
  // The page is drawn (light) some time after the window shows.
  int before = 0;
  for (int i = 0; i < 40 && before <= 200; ++i) {
    std::this_thread::sleep_for(500ms);
    tool({"import", "-window", *id, shot.string()});
    before = brightness(shot, corner);
  }

  ScopedEnv end("FAKE_KELVARA_END", "error");
  ScopedEnv runs("FAKE_KELVARA_SLEEP_MS", "3000");
  const std::string launched = tool({KELVARA_LAUNCHER_APP, "--cli", "launch", R"({"map":"M","bus":"B","time":""})"});
  ASSERT_TRUE(contains(launched, "\"pid\"")) << launched;
  // The game runs three seconds and the watcher looks every two.
  int after = before;
  for (int i = 0; i < 60 && after > 160; ++i) {
    std::this_thread::sleep_for(500ms);
    tool({"import", "-window", *id, shot.string()});
    after = brightness(shot, corner);
  }
  EXPECT_GT(before, 200) << shot;
  EXPECT_LT(after, 160) << shot;
  const std::string log = ruvo_testing::read_file(t / ".kelvara" / "launcher.log");
  EXPECT_TRUE(contains(log, "ended: game-crashed")) << log;
  tool({KELVARA_CLOSE_WINDOW, *id});
  EXPECT_EQ(wait_exit(s.pid, kWindowCloses), std::optional<int>(0)) << ruvo_testing::read_file(s.err);
}

// The presence switched on, with the application id from endpoints.json, and
// a fake Discord client in the program's runtime folder.
fs::path discord_on(const fs::path& home) {
  const fs::path runtime = home / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ruvo_testing::write_file(home / ".kelvara" / "endpoints.json", R"({"discord_app_id":"123"})");
  const std::string set = tool({KELVARA_LAUNCHER_APP, "--cli", "save_settings", R"({"discord_status":true})"});
  EXPECT_TRUE(contains(set, "\"discord_status\": true")) << set;
  return runtime;
}

TEST(Window, ThePresenceReachesADiscordClientOnThisMachine) {
  TempDir t;
  ScopedEnv home("HOME", t.path().string());
  ScopedEnv mode("KELVARA_LAUNCHER_SELFTEST", std::nullopt);
  ScopedEnv content("RUVO_CONTENT", (t / "content").string());
  ScopedEnv root("RUVO_ROOT", ruvo_testing::make_installation(t / "RUVO 2").string());
  ScopedEnv engine("KELVARA_BIN", ruvo_testing::fake_kelvara().string());
  const fs::path runtime = discord_on(t.path());
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.string());
  namespace fake = ruvo_testing::discord;
  fake::FakeDiscord client(runtime);

  const Started s = start(KELVARA_LAUNCHER_APP, t.path());
  ASSERT_GT(s.pid, 0);
  const auto shown = [](const fake::Record& rec) {
    for (const auto& q : rec.of(1)) {
      if (q.json()["args"]["activity"].is_object()) return true;
    }
    return false;
  };
  const bool seen = client.wait_until(shown, 60s);
  const auto id = window_of(s.pid, kWindowShows);
  if (id) tool({KELVARA_CLOSE_WINDOW, *id});
  EXPECT_EQ(wait_exit(s.pid, id ? 20s : 0s), std::optional<int>(0)) << ruvo_testing::read_file(s.err);
  ASSERT_TRUE(seen) << ruvo_testing::read_file(t / ".kelvara" / "launcher.log");

  const fake::Record rec = client.record();
  ASSERT_FALSE(rec.received.empty());
  EXPECT_EQ(rec.received[0].opcode, 0u);
  EXPECT_EQ(rec.received[0].payload, R"({"client_id":"123","v":1})");
  nlohmann::json activity;
  for (const auto& q : rec.of(1)) {
    if (q.json()["args"]["activity"].is_object()) activity = q.json()["args"]["activity"];
  }
  EXPECT_EQ(activity["details"], "In launcher");
  EXPECT_EQ(activity["state"], "Preparing a drive");
  EXPECT_EQ(activity["assets"]["large_text"], "Kelvara");
  ASSERT_EQ(activity["buttons"].size(), 2u) << activity.dump();
  EXPECT_EQ(activity["buttons"][0]["label"], "Get Kelvara");
  EXPECT_EQ(activity["buttons"][1]["label"], "Join the Discord");
  EXPECT_TRUE(contains(activity["buttons"][1]["url"].get<std::string>(), "discord")) << activity.dump();
}

TEST(Window, TheSelfTestNeverConnectsToADiscordClient) {
  SelfTestRun r;
  const fs::path runtime = discord_on(r.t.path());
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.string());
  ruvo_testing::discord::FakeDiscord client(runtime);
  ASSERT_NO_FATAL_FAILURE(r.run(KELVARA_LAUNCHER_APP));
  client.settle();
  EXPECT_TRUE(client.record().connections.empty());
}

TEST(Window, WithoutADisplayTheProgramSaysSoAndEndsWithOne) {
  TempDir t;
  ScopedEnv home("HOME", t.path().string());
  ScopedEnv display("DISPLAY", std::nullopt);
  ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const Started s = start(KELVARA_LAUNCHER_APP, t.path());
  ASSERT_GT(s.pid, 0);
  EXPECT_EQ(wait_exit(s.pid, 60s), std::optional<int>(1));
  const std::string line = "the launcher's window could not open: cannot open display: ";
  EXPECT_EQ(ruvo_testing::read_file(s.err), line + "\n");
  const std::string log = ruvo_testing::read_file(t / ".kelvara" / "launcher.log");
  EXPECT_TRUE(contains(log, " launcher (WebKitGTK) 0.3.59 starting\n")) << log;
  EXPECT_TRUE(contains(log, " " + line + "\n")) << log;
}

// A HOME of its own with a generated installation, the launcher's content
// folder beside it and the fake engine as the game program; `silent` makes
// that engine one that starts and never answers (FAKE_SERVICE_SILENT names a
// flag file; removing it lets the next service answer).
struct EngineHome {
  TempDir t;
  ScopedEnv home{"HOME", t.path().string()};
  ScopedEnv content{"RUVO_CONTENT", (t / "content").string()};
  ScopedEnv root{"RUVO_ROOT", ruvo_testing::make_installation(t / "RUVO 2").string()};
  ScopedEnv engine{"KELVARA_BIN", ruvo_testing::fake_kelvara().string()};
  fs::path flag = t / "engine-is-silent";
  ScopedEnv hung{"FAKE_SERVICE_SILENT", flag.string()};
  explicit EngineHome(bool silent = false) {
    if (silent) ruvo_testing::write_file(flag, "");
  }
};

// The bus preview and the route map in the window, fed by the fake engine's
// preview service: in self-test mode (a hidden window, where the preview asks
// for nothing) the test page reports whether the map drew on WebGL or fell
// back to its own drawing; shown, both are photographed, and the preview's
// part of the picture holds the fake service's first frame.
TEST(Window, TheBusPreviewAndTheRouteMapDrawInTheWindow) {
  EngineHome h;
  const TempDir& t = h.t;
  ruvo_testing::write_file(t / "service.json", "{}");
  ScopedEnv script("FAKE_SERVICE_SCRIPT", (t / "service.json").string());
  {
    ScopedEnv mode("KELVARA_LAUNCHER_SELFTEST", "1");
    const Started s = start(KELVARA_LAUNCHER_VIEWS, t.path());
    ASSERT_GT(s.pid, 0);
    const auto ended = wait_exit(s.pid, 90s);
    const std::string out = ruvo_testing::read_file(s.out);
    ASSERT_EQ(ended, std::optional<int>(0)) << out << ruvo_testing::read_file(s.err);
    const auto report = nlohmann::json::parse(out, nullptr, false);
    const std::string drawn = report.is_object() ? report.value("drawn", "") : "";
    EXPECT_TRUE(drawn == "WebGL" || drawn == "fallback") << out;
    EXPECT_EQ(report.value("preview", ""), "loading") << out;
    std::cout << "the route map drew with " << drawn << "\n";
  }
  ScopedEnv mode("KELVARA_LAUNCHER_SELFTEST", std::nullopt);
  const Started s = start(KELVARA_LAUNCHER_VIEWS, t.path());
  ASSERT_GT(s.pid, 0);
  const auto id = window_of(s.pid, kWindowShows);
  if (!id) wait_exit(s.pid, 0ms);
  ASSERT_TRUE(id) << ruvo_testing::read_file(s.err);
  const fs::path shot = fs::path(KELVARA_UI_SCREENSHOTS) / "window-preview-and-route-map.png";
  fs::create_directories(shot.parent_path());
  // Photographed until the preview's half shows the first frame's colour
  // (37, 128, 218): the page, the service and its first answer take a while.
  int level = 0;
  for (const auto until = std::chrono::steady_clock::now() + 60s; level <= 80 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(500ms);
    fs::remove(shot);
    tool({"import", "-window", *id, shot.string()});
    level = fs::exists(shot) ? brightness(shot, "200x200+200+300") : 0;
  }
  EXPECT_GT(level, 80) << shot;
  // The map's ground (or the page's own picture) comes a little later than the preview's frame.
  std::this_thread::sleep_for(3s);
  fs::remove(shot);
  tool({"import", "-window", *id, shot.string()});
  // A window gone here means the program ended: its code and what it said name the place.
  if (!fs::exists(shot)) {
    int status = 0;
    const pid_t ended = ::waitpid(s.pid, &status, WNOHANG);
    ADD_FAILURE() << "no picture of the window; the program " << (ended == s.pid ? "ended with status " + std::to_string(status) : "still runs")
                  << "\n" << ruvo_testing::read_file(s.err);
    if (ended != s.pid) wait_exit(s.pid, 0ms);
    return;
  }
  EXPECT_LT(brightness(shot, "40x40+0+0"), 60) << shot;
  tool({KELVARA_CLOSE_WINDOW, *id});
  EXPECT_EQ(wait_exit(s.pid, kWindowCloses), std::optional<int>(0)) << ruvo_testing::read_file(s.err);
}

// The day step and the bus picker on the drive fixture, read by the real
// catalog in the window: the self-test's report says what the page drew, and
// a normal start is photographed for a person to look at.
TEST(Window, TheDayStepAndTheBusPickerDrawOnTheDriveFixture) {
  TempDir t;
  ScopedEnv home("HOME", t.path().string());
  ScopedEnv content("RUVO_CONTENT", (t / "content").string());
  ScopedEnv root("RUVO_ROOT", ruvo_testing::make_installation(t / "RUVO 2").string());
  ruvo_testing::content::write_drive_fixture(t / "RUVO 2", t / "content");
  {
    ScopedEnv mode("KELVARA_LAUNCHER_SELFTEST", "1");
    const Started s = start(KELVARA_LAUNCHER_STEPS, t.path());
    ASSERT_GT(s.pid, 0);
    const auto ended = wait_exit(s.pid, 120s);
    const std::string out = ruvo_testing::read_file(s.out);
    ASSERT_EQ(ended, std::optional<int>(0)) << out << ruvo_testing::read_file(s.err);
    const auto report = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << out;
    EXPECT_EQ(report.value("buses", 0), 12) << out;
    EXPECT_EQ(report.value("weather", 0), 4) << out;
    EXPECT_GE(report.value("tiles", 0), 7) << out;
  }
  const Started s = start(KELVARA_LAUNCHER_STEPS, t.path());
  ASSERT_GT(s.pid, 0);
  const auto id = window_of(s.pid, kWindowShows);
  if (!id) wait_exit(s.pid, 0ms);
  ASSERT_TRUE(id) << ruvo_testing::read_file(s.err);
  const fs::path shot = fs::path(KELVARA_UI_SCREENSHOTS) / "window-day-step-and-bus-picker.png";
  fs::create_directories(shot.parent_path());
  // Photographed until the page has drawn its steps (a blank window has a
  // colour or two; the tiles, rows and text have hundreds), then once more
  // after the catalog's lists have had a moment to come.
  int colours = 0;
  for (int i = 0; i < 60 && colours < 200; ++i) {
    std::this_thread::sleep_for(500ms);
    fs::remove(shot);
    tool({"import", "-window", *id, shot.string()});
    const std::string out = fs::exists(shot) ? tool({"identify", "-format", "%k", shot.string()}) : "";
    colours = 0;
    std::from_chars(out.data(), out.data() + out.size(), colours);
  }
  EXPECT_GE(colours, 200) << shot;
  std::this_thread::sleep_for(2s);
  fs::remove(shot);
  tool({"import", "-window", *id, shot.string()});
  EXPECT_TRUE(fs::exists(shot)) << shot;
  tool({KELVARA_CLOSE_WINDOW, *id});
  EXPECT_EQ(wait_exit(s.pid, kWindowCloses), std::optional<int>(0)) << ruvo_testing::read_file(s.err);
}

// The lines the drive probe's page script has said so far.
std::vector<std::string> said_lines(const fs::path& steps) {
  std::vector<std::string> lines;
  const std::string text = fs::exists(steps) ? ruvo_testing::read_file(steps) : std::string();
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(text.substr(at, nl - at));
  return lines;
}

// The first line the script said that begins with the words, waited for; a
// line saying the script failed ends the wait at once.
std::optional<std::string> said(const fs::path& steps, const std::string& words, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (const std::string& line : said_lines(steps)) {
      if (line.rfind(words, 0) == 0) return line;
      if (line.rfind("failed: ", 0) == 0) return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(100ms);
  }
}

// The drive fixture's games this HOME started are stopped when the test ends.
struct StopGames {
  ~StopGames() {
    const auto poll = nlohmann::json::parse(tool({KELVARA_LAUNCHER_APP, "--cli", "poll"}), nullptr, false);
    if (!poll.is_object() || !poll["instances"].is_array()) return;
    for (const auto& game : poll["instances"]) {
      if (game.contains("pid") && game["pid"].is_number_unsigned()) ::kill(game["pid"].get<pid_t>(), SIGTERM);
    }
  }
};

// The engine's arguments from the first game log under the folder that has them.
std::optional<nlohmann::json> engine_arguments(const fs::path& folder) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != "game.log") continue;
    const std::string log = ruvo_testing::read_file(it->path());
    const std::string marker = "arguments: ";
    const std::size_t at = log.find(marker);
    if (at == std::string::npos) continue;
    const std::size_t nl = log.find('\n', at);
    auto args = nlohmann::json::parse(log.substr(at + marker.size(), nl - at - marker.size()), nullptr, false);
    if (args.is_array()) return args;
  }
  return std::nullopt;
}

// What follows the option in the engine's arguments ("" without it).
std::string option_value(const nlohmann::json& args, const std::string& option) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option && args[i + 1].is_string()) return args[i + 1].get<std::string>();
  }
  return {};
}

// End to end in the real window on the drive fixture: the page's elements
// are driven by the probe's script (map and bus in their pickers, a free
// drive, 14:30, a weather file), the start button is clicked with the mouse,
// the fake engine's log holds what was chosen, and the four layouts are
// photographed at 1280x800, each with its dialogs opened and every control
// of them within reach.
TEST(Window, ADriveChosenInTheWindowStartsWithARealClick) {
  TempDir t;
  ScopedEnv home("HOME", t.path().string());
  ScopedEnv mode("KELVARA_LAUNCHER_SELFTEST", std::nullopt);
  ScopedEnv content("RUVO_CONTENT", (t / "content").string());
  ScopedEnv root("RUVO_ROOT", ruvo_testing::make_installation(t / "RUVO 2").string());
  ruvo_testing::content::write_drive_fixture(t / "RUVO 2", t / "content");
  ScopedEnv engine("KELVARA_BIN", ruvo_testing::fake_kelvara().string());
  ScopedEnv runs("FAKE_KELVARA_SLEEP_MS", "600000");
  const fs::path steps = t / "steps";
  ScopedEnv said_to("KELVARA_PROBE_STEPS", steps.string());
  ScopedEnv script("KELVARA_PROBE_PAGE_SCRIPT", KELVARA_DRIVE_SCRIPT);
  const StopGames stop_games;
  const Started s = start(KELVARA_LAUNCHER_DRIVE, t.path());
  ASSERT_GT(s.pid, 0);
  const auto id = window_of(s.pid, kWindowShows);
  if (!id) wait_exit(s.pid, 0ms);
  ASSERT_TRUE(id) << ruvo_testing::read_file(s.err);
  const auto trace = [&] {
    return (fs::exists(steps) ? ruvo_testing::read_file(steps) : "(the page's script said nothing)") + "\n" +
           ruvo_testing::read_file(s.err);
  };
  const auto shut = [&] {
    tool({KELVARA_CLOSE_WINDOW, *id});
    wait_exit(s.pid, kWindowCloses);
  };

  // The window at its size before the script measures where to click.
  tool({"xdotool", "windowsize", *id, "1280", "800"});
  const fs::path shot_dir = fs::path(KELVARA_UI_SCREENSHOTS);
  fs::create_directories(shot_dir);
  const fs::path probe_shot = t / "size.png";
  std::string geometry;
  for (const auto until = std::chrono::steady_clock::now() + 30s; geometry != "1280x800" && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(300ms);
    fs::remove(probe_shot);
    tool({"import", "-window", *id, probe_shot.string()});
    geometry = fs::exists(probe_shot) ? tool({"identify", "-format", "%wx%h", probe_shot.string()}) : "";
  }
  ASSERT_EQ(geometry, "1280x800");
  ruvo_testing::write_file(fs::path(steps.string() + ".sized"), "");

  const auto click = said(steps, "click ", 240s);
  if (!click) shut();
  ASSERT_TRUE(click) << trace();
  const auto place = nlohmann::json::parse(click->substr(6), nullptr, false);
  ASSERT_TRUE(place.is_object() && place.value("width", 0) > 0 && place.value("height", 0) > 0) << *click;
  // The page's pixels to the window's (the page may be zoomed to fit).
  const double scale_x = 1280.0 / place["width"].get<double>();
  const double scale_y = 800.0 / place["height"].get<double>();
  const auto x = static_cast<int>(place["x"].get<double>() * scale_x);
  const auto y = static_cast<int>(place["y"].get<double>() * scale_y);
  tool({"xdotool", "mousemove", "--window", *id, std::to_string(x), std::to_string(y)});
  std::this_thread::sleep_for(200ms);
  tool({"xdotool", "click", "1"});

  const auto clicked = said(steps, "clicked ", 60s);
  const auto toast = clicked ? said(steps, "toast ", 90s) : std::nullopt;
  if (!toast) shut();
  ASSERT_TRUE(clicked) << trace();
  EXPECT_EQ(*clicked, "clicked for real");
  ASSERT_TRUE(toast) << trace();
  EXPECT_EQ(*toast, "toast The game is starting\u2026");

  // The engine started with the map, the bus, the time and the weather chosen.
  const auto weather = said(steps, "weather ", 1s);
  ASSERT_TRUE(weather) << trace();
  std::optional<nlohmann::json> args;
  for (const auto until = std::chrono::steady_clock::now() + 60s; !args && std::chrono::steady_clock::now() < until;) {
    args = engine_arguments(t.path());
    if (!args) std::this_thread::sleep_for(200ms);
  }
  if (!args) shut();
  ASSERT_TRUE(args) << "no game log with the engine's arguments under " << t.path();
  const std::string map = option_value(*args, "--map");
  EXPECT_TRUE(contains(map, "Oberau\u2013Land") && contains(map, "global.cfg")) << args->dump();
  EXPECT_TRUE(contains(option_value(*args, "--bus"), "Brakel_DX6") && contains(option_value(*args, "--bus"), "line2.bus"))
      << args->dump();
  EXPECT_EQ(option_value(*args, "--time"), "14:30") << args->dump();
  EXPECT_TRUE(contains(option_value(*args, "--weather"), weather->substr(8) + ".rwt")) << args->dump();

  // The four layouts, each photographed once the script shows it: on a busy
  // machine the window's picture follows the page late, so it is taken until
  // two pictures in a row agree and differ from the last layout's (60 s at
  // most), the pointer moved in the corner meanwhile so that the window draws.
  // A picture that never changes is reported, not failed: what this case
  // checks is the drive; the pictures are for a person to look at.
  std::string before;
  for (const std::string layout : {"bigmap", "control", "classicplus", "classic"}) {
    const auto shown = said(steps, "layout " + layout, 180s);
    if (!shown) shut();
    ASSERT_TRUE(shown) << trace();
    const fs::path shot = shot_dir / ("window-drive-" + layout + "-1280x800.png");
    std::string last, now;
    int nudge = 0;
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         (now.empty() || now != last || now == before) && std::chrono::steady_clock::now() < until;) {
      if (!now.empty()) std::this_thread::sleep_for(500ms);
      tool({"xdotool", "mousemove", "--window", *id, std::to_string(1270 - nudge % 2), "4"});
      ++nudge;
      last = now;
      fs::remove(shot);
      tool({"import", "-window", *id, shot.string()});
      // The signature of the pixels (the file also holds the time it was made).
      now = fs::exists(shot) ? tool({"identify", "-format", "%#", shot.string()}) : std::string();
    }
    ASSERT_TRUE(fs::exists(shot)) << shot;
    if (now == before) std::cout << shot << " still shows the layout before it\n";
    EXPECT_EQ(tool({"identify", "-format", "%wx%h", shot.string()}), "1280x800") << shot;
    before = now;
    ruvo_testing::write_file(fs::path(steps.string() + ".shot-" + layout), "");
  }
  EXPECT_TRUE(said(steps, "done", 60s)) << trace();
  // In WebKit as in chromium, no control of a Drive dialog lies under a panel or beyond the window.
  for (const std::string layout : {"bigmap", "control", "classicplus", "classic"}) {
    EXPECT_EQ(said(steps, "reach " + layout + " ", 1s), std::optional<std::string>("reach " + layout + " ok")) << trace();
  }
  tool({KELVARA_CLOSE_WINDOW, *id});
  EXPECT_EQ(wait_exit(s.pid, kWindowCloses), std::optional<int>(0)) << ruvo_testing::read_file(s.err);
}

// The window at rest, once with an engine that answers and once with one that
// starts and never answers: after the Drive page's bus preview and route map
// have their answers (or, past their time limits, their still messages), the
// page asks for no animation frame, runs no animation and shows no spinner.
// The silent engine's messages offer "Try again", which draws both once the
// engine answers (a fresh service is started). Photographed at 1280x800 and
// 1920x1080 for a person to look at. (The CPU figure is bench_window_idle's.)
TEST(Window, AtRestNothingMovesWhetherTheEngineAnswersOrNot) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "an engine that never answers" : "an engine that answers");
    EngineHome h(silent);
    const TempDir& t = h.t;
    const fs::path& flag = h.flag;
    ScopedEnv mode("KELVARA_LAUNCHER_SELFTEST", std::nullopt);
    // The update check is a live request of its own (against no server here); it is not what is watched.
    ScopedEnv no_update("RUVO_NO_UPDATE", "1");
    ruvo_testing::content::write_drive_fixture(t / "RUVO 2", t / "content");
    ruvo_testing::write_file(t / "service.json", "{}");
    ScopedEnv script("FAKE_SERVICE_SCRIPT", (t / "service.json").string());
    const fs::path steps = t / "steps";
    ScopedEnv said_to("KELVARA_PROBE_STEPS", steps.string());
    ScopedEnv page_script("KELVARA_PROBE_PAGE_SCRIPT", KELVARA_REST_SCRIPT);
    const Started s = start(KELVARA_LAUNCHER_DRIVE, t.path());
    ASSERT_GT(s.pid, 0);
    const auto id = window_of(s.pid, kWindowShows);
    if (!id) wait_exit(s.pid, 0ms);
    ASSERT_TRUE(id) << ruvo_testing::read_file(s.err);
    tool({"xdotool", "windowsize", *id, "1280", "800"});
    const auto trace = [&] {
      return (fs::exists(steps) ? ruvo_testing::read_file(steps) : "(the page's script said nothing)") + "\n" +
             ruvo_testing::read_file(s.err);
    };
    const auto shut = [&] {
      tool({KELVARA_CLOSE_WINDOW, *id});
      wait_exit(s.pid, kWindowCloses);
    };
    const auto at_rest = [&](const std::string& word) -> std::optional<nlohmann::json> {
      const auto line = said(steps, word + " ", 240s);
      if (!line) return std::nullopt;
      return nlohmann::json::parse(line->substr(word.size() + 1), nullptr, false);
    };
    const auto still = [](const nlohmann::json& r) {
      // What ran meanwhile (the page's timers by where they were set), for a person to read.
      std::cout << r.dump() << "\n";
      EXPECT_EQ(r["frames"], 0) << r.dump();
      EXPECT_EQ(r["animations"], nlohmann::json::array()) << r.dump();
      EXPECT_EQ(r["spinners"], 0) << r.dump();
    };

    const auto rest = at_rest("rest");
    if (!rest) shut();
    ASSERT_TRUE(rest && rest->is_object()) << trace();
    still(*rest);
    const fs::path shots = fs::path(KELVARA_UI_SCREENSHOTS);
    fs::create_directories(shots);
    const auto photograph = [&](const std::string& name) {
      std::this_thread::sleep_for(500ms);
      tool({"import", "-window", *id, (shots / name).string()});
    };
    if (!silent) {
      EXPECT_EQ((*rest)["preview"], "ok") << rest->dump();
      EXPECT_EQ((*rest)["map"], "shown") << rest->dump();
      shut();
      continue;
    }
    EXPECT_EQ((*rest)["preview"], "unavailable") << rest->dump();
    EXPECT_EQ((*rest)["map"], "failed") << rest->dump();
    // The Big Map's bus thumb says it in short.
    EXPECT_EQ((*rest)["text"], nlohmann::json::array({"Preview not available",
                                                     "The map picture is not available. The game may not be answering. Try again"}))
        << rest->dump();
    EXPECT_EQ(said(steps, "reachable ", 60s), std::optional<std::string>("reachable [true,true]")) << trace();
    photograph("window-engine-not-answering-1280x800.png");
    tool({"xdotool", "windowsize", *id, "1920", "1080"});
    photograph("window-engine-not-answering-1920x1080.png");
    const std::string log = ruvo_testing::read_file(t / ".kelvara" / "launcher.log");
    EXPECT_TRUE(contains(log, "launcher service: no answer to ")) << log;
    EXPECT_TRUE(contains(log, "page: bus preview: ")) << log;

    fs::remove(flag);
    ruvo_testing::write_file(fs::path(steps.string() + ".answering"), "");
    const auto drawn = at_rest("drawn");
    if (!drawn) shut();
    ASSERT_TRUE(drawn && drawn->is_object()) << trace();
    still(*drawn);
    EXPECT_EQ((*drawn)["preview"], "ok") << drawn->dump();
    EXPECT_EQ((*drawn)["map"], "shown") << drawn->dump();
    tool({KELVARA_CLOSE_WINDOW, *id});
    EXPECT_EQ(wait_exit(s.pid, kWindowCloses), std::optional<int>(0)) << ruvo_testing::read_file(s.err);
  }
}

// A plain installation (no map, no bus) with an engine that starts and never
// answers: the self-test still ends with its report, within its two minutes,
// and each check that ran out says what it waited for.
TEST(Window, TheSelfTestEndsWithinItsLimitOnAPlainInstallationWithASilentEngine) {
  EngineHome h(true);
  ScopedEnv mode("KELVARA_LAUNCHER_SELFTEST", "full");
  const Started s = start(KELVARA_LAUNCHER_APP, h.t.path());
  ASSERT_GT(s.pid, 0);
  // The launcher's own last resort would end it after 180 s, without a report.
  const auto ended = wait_exit(s.pid, 300s);
  const std::string out = ruvo_testing::read_file(s.out);
  ASSERT_EQ(ended, std::optional<int>(1)) << out << ruvo_testing::read_file(s.err);
  const auto report = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << out << ruvo_testing::read_file(s.err);
  EXPECT_LT(report["seconds"].get<double>(), 120) << out;
  for (const char* check : {"game controllers", "key action names"}) {
    EXPECT_EQ(line_of(report["failed"], check), std::string(check) + ": the preview helper did not answer in 10 s") << out;
  }
  EXPECT_EQ(line_of(report["failed"], "buses read"), "buses read: no bus listed within 45 s") << out;
}
