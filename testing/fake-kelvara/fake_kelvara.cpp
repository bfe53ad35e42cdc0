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
//
// The start lines always carry a "system: " and a "command line: " context
// line, the arguments as a JSON array ("arguments: [...]"), the instance id
// ("instance: " + RUVO_INSTANCE), RUVO_SCREEN_AT when set ("screen at: "), and
// "starting the game: ". A new mode is one more entry in `endings`.
//
// With the argument "--launcher-service" it is the preview service instead
// (service_mode.cpp says how it is scripted).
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

namespace {

volatile sig_atomic_t terminated = 0;

void on_term(int /*signal*/) { terminated = 1; }

std::string env(const char* name, std::string fallback = {}) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : fallback;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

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

}  // namespace

int run_launcher_service();

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--launcher-service") return run_launcher_service();
  struct sigaction sa {};
  sa.sa_handler = env("FAKE_KELVARA_SIGTERM", "end") == "ignore" ? SIG_IGN : on_term;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);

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
    log("INFO", "kelvara", "game ends");
    return 0;
  }
  const auto ending = endings().find(env("FAKE_KELVARA_END", "normal"));
  if (ending == endings().end()) {
    log("ERROR", "fake", "unknown FAKE_KELVARA_END");
    return 2;
  }
  ending->second();
  return static_cast<int>(number("FAKE_KELVARA_EXIT", 0));
}
