// Test program of the window: the real shell and page, with a script added to
// the page that prepares a drive through the page's own elements and tells
// the test how far it got. The page and the test talk through two commands
// this program adds to the command API:
//   probe_say {line}    appends the line to the file KELVARA_PROBE_STEPS
//   probe_heard {word}  whether the test has made the file "{steps}.{word}"
//                       (a word of letters, digits and dashes)
// The scripts are read from the files KELVARA_PROBE_PAGE_SCRIPT names at start
// (separated by colons).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "bridge.hpp"
#include "web_view.hpp"

namespace {

namespace api = ruvo_launcher_api;

std::string steps_file() {
  const char* steps = std::getenv("KELVARA_PROBE_STEPS");
  return steps != nullptr ? steps : "";
}

bool plain_word(const std::string& word) {
  if (word.empty() || word.size() > 64) return false;
  for (const char c : word) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

api::Answer<nlohmann::json> probe_call(std::string_view name, const nlohmann::json& args, api::Platform& host) {
  if (name == "probe_say" && args.is_object()) {
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    const std::string steps = steps_file();
    if (steps.empty()) return nlohmann::json(false);
    std::string line = args.value("line", std::string());
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    std::ofstream(steps, std::ios::app) << line << "\n" << std::flush;
    return nlohmann::json(true);
  }
  if (name == "probe_heard" && args.is_object()) {
    const std::string word = args.value("word", std::string());
    const std::string steps = steps_file();
    if (steps.empty() || !plain_word(word)) return nlohmann::json(false);
    return nlohmann::json(std::filesystem::exists(steps + "." + word));
  }
  return api::call(name, args, host);
}

}  // namespace

void drive_probe_setup() {
  kelvara_launcher_app::commands::set_api({probe_call, api::call_bytes});
  if (const char* paths = std::getenv("KELVARA_PROBE_PAGE_SCRIPT")) {
    // Several scripts are separated by colons and added in their order.
    std::istringstream list{std::string(paths)};
    for (std::string path; std::getline(list, path, ':');) {
      if (path.empty()) continue;
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      kelvara_launcher_app::web_view::add_page_script(text.str());
    }
  }
}
