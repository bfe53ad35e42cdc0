// Test program of the window: the real shell with a test page of the
// window's own checks (probe-page/), and the command API wrapped by what a
// test of the window needs and the command API does not offer: a command that
// pushes an event through the host, a map listed (its picture is the one the
// test page reads through the scheme), and,
// when KELVARA_PROBE_LAUNCH holds a duty, that duty launched once from the
// running window when the page first asks for its start-up record: the fake
// engine writes its descriptors to the file FAKE_KELVARA_FDS names (one line,
// the numbers in order), and the game is stopped once it has. When
// KELVARA_PROBE_UPDATE names a program, the first start-up record also starts
// an update of it (check, then install) whose swap waits while the file
// KELVARA_PROBE_HOLD exists; "{hold}.reached" tells the test it waits, and
// "{hold}.restarting" that the update is done.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "bridge.hpp"
#include "ruvo_platform/updater/check.hpp"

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

void mark(const std::string& path) { std::ofstream(path) << "1"; }

// The update runs past the page's call, so it gets a host of its own that
// outlives it; the update commands only tell it before installing.
class UpdateHost : public api::Platform {
 public:
  void emit(std::string_view, const nlohmann::json&) override {}
  void launched() override {}
  api::Answer<api::RendererAnswer> renderer(const nlohmann::json&, std::chrono::seconds) override {
    return tl::unexpected(std::string("no preview here"));
  }
  std::optional<std::string> selftest() override { return std::nullopt; }
  void before_update() override {}
  void quit() override {}
};

void update_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* program = std::getenv("KELVARA_PROBE_UPDATE");
    const char* hold = std::getenv("KELVARA_PROBE_HOLD");
    if (program == nullptr || hold == nullptr) return;
    ruvo_platform::updater::Hooks hooks;
    hooks.program = std::filesystem::path(program);
    hooks.wait = [](std::chrono::seconds) {};
    hooks.pause = [h = std::string(hold)](const std::filesystem::path&) {
      mark(h + ".reached");
      while (std::filesystem::exists(h)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    ruvo_platform::updater::set_check_hooks({[](std::chrono::seconds) {}, hooks});
    std::thread([h = std::string(hold)] {
      static UpdateHost host;
      (void)api::call("update_check", nlohmann::json::object(), host);
      const auto state = [] {
        const auto s = api::call("update_status", nlohmann::json::object(), host);
        return s ? s->value("state", std::string()) : std::string();
      };
      // The page checks too; whenever the release is offered, it is installed.
      for (int i = 0; i < 6000; ++i) {
        const std::string now = state();
        if (now == "restarting") break;
        if (now == "available") (void)api::call("update_install", nlohmann::json::object(), host);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      mark(h + ".restarting");
    }).detach();
  });
}

api::Answer<nlohmann::json> probe_call(std::string_view name, const nlohmann::json& args, api::Platform& host) {
  if (name == "bootstrap") {
    launch_once(host);
    update_once();
  }
  if (name == "probe_emit" && args.is_object()) {
    host.emit(args.value("event", std::string()), args.value("payload", nlohmann::json()));
    return nlohmann::json(true);
  }
  if (name == "maps") return nlohmann::json::array({{{"file", "maps/Selftest/global.cfg"}, {"name", "Selftest"}}});
  return api::call(name, args, host);
}

}  // namespace

void probe_setup() { kelvara_launcher_app::commands::set_api({probe_call, api::call_bytes}); }
