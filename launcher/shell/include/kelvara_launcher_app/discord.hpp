// The presence loop: every 2 seconds it decides, from the settings and the
// engine instances, whether the launcher's presence is to be shown in a
// Discord client on this machine; it starts and stops the client accordingly
// and hands it the presence. The window starts it from its setup step unless
// the self-test runs.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"
#include "ruvo_platform/discord.hpp"

namespace kelvara_launcher_app::discord {

using ruvo_platform::discord::Discord;
using ruvo_platform::discord::Presence;

// What the loop takes from its surroundings; tests script the settings, the
// instances and both clocks, and look at what reaches the client.
struct LoopHooks {
  std::function<ruvo_cfg::Result<nlohmann::json>()> settings = ruvo_launcher_lib::get_settings;
  std::function<std::vector<ruvo_launcher_lib::instances::Instance>()> instances = ruvo_launcher_lib::instances::list;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<std::chrono::system_clock::time_point()> wall = [] { return std::chrono::system_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
  std::function<std::optional<Discord>(std::string_view)> start_client = [](std::string_view id) {
    return Discord::start(id);
  };
  std::function<void(Discord&, std::optional<Presence>)> hand = [](Discord& client, std::optional<Presence> p) {
    client.set(std::move(p));
  };
};

// The loop's memory between passes: the client, if any, and the earliest
// moment of the next start attempt.
class Loop {
 public:
  explicit Loop(LoopHooks hooks);
  void pass();
  [[nodiscard]] const std::optional<Discord>& client() const { return client_; }

 private:
  LoopHooks hooks_;
  std::optional<Discord> client_;
  std::chrono::steady_clock::time_point next_start_;
};

// The thread's body: a pass, then 2 seconds of sleep, forever.
[[noreturn]] void run(LoopHooks hooks = {});

// Starts the thread "discord" running `run`, detached. Without the thread the
// launcher simply shows no presence.
void start();

}  // namespace kelvara_launcher_app::discord
