// The game watcher: every 2 seconds it looks at the engine instances, tells
// the page about a game that crashed or lost its connection, says
// "games-ended" once the last running game has ended, and lets the preview
// service out of its released state when no game runs.
//
// The window connects it with `spawn_watch` from its setup step, giving the
// command API's `game_ended` and an `emit` that pushes to every page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"

namespace kelvara_launcher_app::commands {

using GameEvent = std::pair<std::string, nlohmann::json>;

struct WatchHooks {
  std::function<std::vector<ruvo_launcher_lib::instances::Instance>()> list = ruvo_launcher_lib::instances::list;
  // The event an ended game deserves, if any.
  std::function<std::optional<GameEvent>(const ruvo_launcher_lib::instances::Instance&)> game_ended;
  // Pushes an event to the page; failures are the emitter's to swallow.
  std::function<void(std::string_view, const nlohmann::json&)> emit;
  std::function<ruvo_cfg::Result<void>(std::string_view)> mark_analysed = ruvo_launcher_lib::instances::mark_analysed;
};

// One watcher's memory between passes: the games that ran in the last pass.
class Watch {
 public:
  explicit Watch(WatchHooks hooks) : hooks_(std::move(hooks)) {}
  void pass();

 private:
  WatchHooks hooks_;
  std::vector<ruvo_launcher_lib::instances::Instance> previous_;
};

// The thread's body: a pass 2 seconds after the previous one ended, until the
// process ends.
[[noreturn]] void start_watch(WatchHooks hooks);

// Starts the thread "launcher watch" (never joined); the system's text when
// it cannot start.
ruvo_launcher_api::Answer<void> spawn_watch(WatchHooks hooks);

}  // namespace kelvara_launcher_app::commands
