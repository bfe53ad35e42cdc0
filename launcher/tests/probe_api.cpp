// Test program of the window: the real shell and page, with the command API
// wrapped by what a test of the window needs and the command API does not
// offer: a command that pushes an event through the host, a map listed (its
// picture is the one the page's self-test reads through the scheme), and,
// when KELVARA_PROBE_LAUNCH holds a duty, that duty launched once from the
// running window when the page first asks for its start-up record: the fake
// engine writes its descriptors to the file FAKE_KELVARA_FDS names (one line,
// the numbers in order), and the game is stopped once it has.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "bridge.hpp"

namespace {

namespace api = ruvo_launcher_api;

void launch_once(api::Platform& host) {
  static std::once_flag once;
  std::call_once(once, [&host] {
    const char* duty = std::getenv("KELVARA_PROBE_LAUNCH");
    const char* report = std::getenv("FAKE_KELVARA_FDS");
    if (duty == nullptr || report == nullptr) return;
    const auto launched = api::call("launch", nlohmann::json::parse(duty, nullptr, false), host);
    if (!launched || !(*launched)["pid"].is_number_unsigned()) {
      std::ofstream out(report);
      out << "launch failed: " << (launched ? launched->dump() : launched.error()) << "\n";
      return;
    }
    const auto pid = (*launched)["pid"].get<std::uint32_t>();
    // The engine lists what it inherited as it starts; the test reads that file.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    (void)api::call("stop_game", {{"pid", pid}}, host);
  });
}

api::Answer<nlohmann::json> probe_call(std::string_view name, const nlohmann::json& args, api::Platform& host) {
  if (name == "bootstrap") launch_once(host);
  if (name == "probe_emit" && args.is_object()) {
    host.emit(args.value("event", std::string()), args.value("payload", nlohmann::json()));
    return nlohmann::json(true);
  }
  if (name == "maps") return nlohmann::json::array({{{"file", "maps/Selftest/global.cfg"}, {"name", "Selftest"}}});
  return api::call(name, args, host);
}

}  // namespace

void probe_setup() { kelvara_launcher_app::commands::set_api({probe_call, api::call_bytes}); }
