// fake-kelvara: a stand-in for the engine in tests. It writes engine-style log
// lines to standard output (which the launcher sends to the slot's log) and
// behaves as these environment variables say:
//
//   FAKE_KELVARA_END       how the run ends in the log (default "normal"):
//                            normal          "game ends"
//                            error           "the game stopped on an error" with
//                                            a continuation line and a stack frame
//                            lost-device     "the graphics device was lost"
//                            disconnect      "LAN: disconnected from the server: "
//                                            + FAKE_KELVARA_REASON, then "game ends"
//                            safer-graphics  an ERROR line, then "starting again
//                                            with safer graphics"
//                            silent          no end line at all
//   FAKE_KELVARA_REASON    the disconnection reason (default "the host closed the session")
//   FAKE_KELVARA_LINES     further log lines (separated by LF), written after the
//                          start lines and before the end
//   FAKE_KELVARA_SLEEP_MS  how long to run before ending (default 0)
//   FAKE_KELVARA_SIGTERM   "end" (default): SIGTERM ends the run at once as if the
//                          player quit ("game ends", exit code 0); "ignore": SIGTERM
//                          is ignored
//   FAKE_KELVARA_EXIT      the exit code of a run that was not ended by SIGTERM
//                          (default 0)
//   FAKE_KELVARA_LAN_STATUS  JSON text written as the LAN status file
//                          "<RUVO_INSTANCE>.json" before the sleep; "@PID@" in it
//                          becomes the process id
//   FAKE_KELVARA_LAN_DIR   the folder of that file (default $HOME/.kelvara/lan)
//   FAKE_KELVARA_FDS       a file to which a drive writes, before anything else,
//                          the descriptors it was started with (the numbers in
//                          order, one line): what the launcher let it inherit
//
// With "--depot ID" a drive books itself on that depot bus in
// $HOME/.kelvara/depot.json when it ends, as the engine does (depot_booking.cpp;
// FAKE_KELVARA_DEPOT_LOCK=0 leaves the depot's lock file alone).
//
//   FAKE_KELVARA_SESSION   when set, a drive writes this text as a new
//                          drive-history record into $HOME/.kelvara/sessions
//                          when it ends (session_record.cpp)
//
// With "--export-glb PATH" it exports a bus model instead of driving: it logs
// the arguments and the log level (RUST_LOG) to standard output and ends with
// FAKE_KELVARA_EXIT, scripted by
//   FAKE_KELVARA_GLB       "write" (default): writes a small GLB file at PATH;
//                          "none": writes nothing
//   FAKE_KELVARA_RUNS      a file to which every export run appends one line
//                          (its arguments as a JSON array), so tests count runs
//   FAKE_KELVARA_SLEEP_MS  how long to run before exporting (default 0); with
//                          FAKE_KELVARA_SIGTERM=ignore a long one never ends by itself
//
// Two other modes answer once and end:
//
//   --check PATH... --root FOLDER [--deep]
//     prints "checking PATH" for each path, then one JSON line, then "check
//     finished", all on standard output. The JSON line is FAKE_KELVARA_CHECK_JSON
//     when set, else the text of the file FAKE_KELVARA_CHECK_FILE when that is
//     set and can be read (so that a test changes the report between checks);
//     otherwise {"arguments": [every argument], "no_guard": RUVO_NO_GUARD
//     or null, "findings": [one finding per path: level "warning", part PATH,
//     text "The file is missing.", what "texture", hint "Install it again; Check
//     the path"]}. With FAKE_KELVARA_CHECK=stderr it prints nothing on standard
//     output and FAKE_KELVARA_CHECK_STDERR (default "the check could not begin")
//     and a line feed on standard error. FAKE_KELVARA_SLEEP_MS waits first;
//     FAKE_KELVARA_EXIT is the exit code.
//   --export-diagnostics PATH
//     FAKE_KELVARA_DIAG "write" (default) writes an empty zip archive at PATH and
//     exits 0; "none" exits 0 without writing; "fail" exits 1 without writing.
//     FAKE_KELVARA_SLEEP_MS waits first.
//
// The start lines always carry a "system: " and a "command line: " context
// line, the arguments as a JSON array ("arguments: [...]"), the instance id
// ("instance: " + RUVO_INSTANCE), RUVO_SCREEN_AT when set ("screen at: "), and
// "starting the game: ". A new mode is one more entry in `endings`.
//
// With the argument "--launcher-service" it is the preview service instead
// (service_mode.cpp says how it is scripted).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_text.hpp"

namespace {

volatile sig_atomic_t terminated = 0;

void on_term(int /*signal*/) { terminated = 1; }

using fake_kelvara::env;
using fake_kelvara::write_all;

void log(std::string_view level, std::string_view area, std::string_view message) {
  std::string line = "[00:00:00 ";
  line.append(level).append(" ").append(area).append("] ").append(message).append("\n");
  write_all(1, line);
}

void raw(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  write_all(1, line);
}

long number(const char* name, long fallback) {
  const std::string v = env(name);
  long n = fallback;
  if (!v.empty()) std::from_chars(v.data(), v.data() + v.size(), n);
  return n;
}

std::string command_line(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    if (!out.empty()) out.push_back(' ');
    out += a.find(' ') != std::string::npos ? "\"" + a + "\"" : a;
  }
  return out;
}

void write_lan_status(const std::string& instance) {
  std::string status = env("FAKE_KELVARA_LAN_STATUS");
  if (status.empty()) return;
  for (std::size_t at; (at = status.find("@PID@")) != std::string::npos;) {
    char buf[16];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long>(::getpid()));
    (void)ec;
    status.replace(at, 5, std::string(buf, end));
  }
  namespace fs = std::filesystem;
  const fs::path dir = env("FAKE_KELVARA_LAN_DIR", env("HOME") + "/.kelvara/lan");
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = dir / (instance + ".json");
  const fs::path tmp = dir / (instance + ".json.tmp");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, status);
  ::close(fd);
  fs::rename(tmp, file, ec);
}

void append_line(const std::string& file, const std::string& line) {
  if (file.empty()) return;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, line + "\n");
  ::close(fd);
}

bool run_for(long ms);

int export_glb(const std::vector<std::string>& args, const std::string& path) {
  if (!run_for(number("FAKE_KELVARA_SLEEP_MS", 0))) return 0;
  const std::string list = nlohmann::json(args).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  append_line(env("FAKE_KELVARA_RUNS"), list);
  log("INFO", "kelvara", "arguments: " + list);
  log("INFO", "kelvara", "log level: " + env("RUST_LOG"));
  if (env("FAKE_KELVARA_GLB", "write") == "write") {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      log("ERROR", "export", "cannot write " + path);
      return 1;
    }
    // The GLB magic and version 2, then a body no reader needs.
    write_all(fd, std::string("glTF\x02\0\0\0", 8) + "fake model");
    ::close(fd);
    log("INFO", "export", "wrote " + path);
  }
  return static_cast<int>(number("FAKE_KELVARA_EXIT", 0));
}

// Runs for `ms` milliseconds; false when SIGTERM ended the wait.
bool run_for(long ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (terminated == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return terminated == 0;
}

using Ending = void (*)();

const std::map<std::string, Ending>& endings() {
  static const std::map<std::string, Ending> table = {
      {"normal", [] { log("INFO", "kelvara", "game ends"); }},
      {"error",
       [] {
         log("ERROR", "kelvara", "the game stopped on an error: scripted failure");
         raw("  at fake step 1");
         raw("   0: fake_kelvara::frame");
       }},
      {"lost-device", [] { log("ERROR", "renderer", "the graphics device was lost"); }},
      {"disconnect",
       [] {
         log("WARN", "net", "LAN: disconnected from the server: " +
                                env("FAKE_KELVARA_REASON", "the host closed the session"));
         log("INFO", "kelvara", "game ends");
       }},
      {"safer-graphics",
       [] {
         log("ERROR", "renderer", "the pipeline could not be built");
         log("WARN", "kelvara", "starting again with safer graphics");
       }},
      {"silent", [] {}},
  };
  return table;
}

// The scripted report's file as one line; an unreadable file is no report.
std::string check_file_text(const std::string& path) {
  std::string text = fake_kelvara::read_text(path);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

int check(const std::vector<std::string>& args) {
  run_for(number("FAKE_KELVARA_SLEEP_MS", 0));
  if (env("FAKE_KELVARA_CHECK") == "stderr") {
    write_all(2, env("FAKE_KELVARA_CHECK_STDERR", "the check could not begin") + "\n");
    return static_cast<int>(number("FAKE_KELVARA_EXIT", 0));
  }
  nlohmann::json findings = nlohmann::json::array();
  for (std::size_t i = 1; i < args.size() && args[i] != "--root"; ++i) {
    raw("checking " + args[i]);
    findings.push_back({{"level", "warning"},
                        {"part", args[i]},
                        {"text", "The file is missing."},
                        {"what", "texture"},
                        {"hint", "Install it again; Check the path"}});
  }
  std::string answer = env("FAKE_KELVARA_CHECK_JSON");
  if (const std::string file = env("FAKE_KELVARA_CHECK_FILE"); answer.empty() && !file.empty()) {
    answer = check_file_text(file);
  }
  if (answer.empty()) {
    const char* guard = std::getenv("RUVO_NO_GUARD");
    const nlohmann::json report = {{"arguments", args},
                                   {"no_guard", guard != nullptr ? nlohmann::json(guard) : nlohmann::json(nullptr)},
                                   {"findings", findings}};
    answer = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  raw(answer);
  raw("check finished");
  return static_cast<int>(number("FAKE_KELVARA_EXIT", 0));
}

int export_diagnostics(const std::vector<std::string>& args) {
  run_for(number("FAKE_KELVARA_SLEEP_MS", 0));
  const std::string mode = env("FAKE_KELVARA_DIAG", "write");
  if (mode == "fail") return 1;
  if (mode == "none" || args.size() < 2) return 0;
  const int fd = ::open(args[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  // The end record of a zip archive without members.
  write_all(fd, std::string_view("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22));
  ::close(fd);
  return 0;
}

}  // namespace

void fake_engine_log(std::string_view level, std::string_view area, std::string_view message) {
  log(level, area, message);
}
void book_depot_drive(const std::vector<std::string>& args);
void write_session_record();
int run_launcher_service();

// Listed from inside: a look from outside right after the start also sees the
// loader's own passing descriptors.
void report_descriptors(const std::string& file) {
  if (file.empty()) return;
  std::vector<int> numbers;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(d)) {
      int n = -1;
      const std::string_view name(e->d_name);
      if (std::from_chars(name.data(), name.data() + name.size(), n).ec == std::errc() && n != ::dirfd(d)) {
        numbers.push_back(n);
      }
    }
    ::closedir(d);
  }
  std::sort(numbers.begin(), numbers.end());
  std::string line;
  for (const int n : numbers) line += (line.empty() ? "" : " ") + std::to_string(n);
  const std::string tmp = file + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, line + "\n");
  ::close(fd);
  ::rename(tmp.c_str(), file.c_str());
}

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--launcher-service") return run_launcher_service();
  if (!args.empty() && args[0] == "--check") return check(args);
  if (!args.empty() && args[0] == "--export-diagnostics") return export_diagnostics(args);
  struct sigaction sa {};
  sa.sa_handler = env("FAKE_KELVARA_SIGTERM", "end") == "ignore" ? SIG_IGN : on_term;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);

  if (const auto flag = std::find(args.begin(), args.end(), "--export-glb"); flag != args.end()) {
    return export_glb(args, flag + 1 != args.end() ? *(flag + 1) : std::string());
  }

  report_descriptors(env("FAKE_KELVARA_FDS"));
  const std::string instance = env("RUVO_INSTANCE");
  log("INFO", "kelvara", "system: fake-kelvara test engine");
  log("INFO", "kelvara", "command line: " + command_line(args));
  log("INFO", "kelvara", "arguments: " + nlohmann::json(args).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  log("INFO", "kelvara", "instance: " + instance);
  if (const char* at = std::getenv("RUVO_SCREEN_AT")) log("INFO", "kelvara", std::string("screen at: ") + at);
  log("INFO", "kelvara", "starting the game: fake drive");
  const std::string lines = env("FAKE_KELVARA_LINES");
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t lf = std::min(lines.find('\n', start), lines.size());
    raw(std::string_view(lines).substr(start, lf - start));
    start = lf + 1;
  }
  write_lan_status(instance);

  if (!run_for(number("FAKE_KELVARA_SLEEP_MS", 0))) {
    book_depot_drive(args);
    write_session_record();
    log("INFO", "kelvara", "game ends");
    return 0;
  }
  const auto ending = endings().find(env("FAKE_KELVARA_END", "normal"));
  if (ending == endings().end()) {
    log("ERROR", "fake", "unknown FAKE_KELVARA_END");
    return 2;
  }
  book_depot_drive(args);
  write_session_record();
  ending->second();
  return static_cast<int>(number("FAKE_KELVARA_EXIT", 0));
}
