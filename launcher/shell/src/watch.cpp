/*
 * Looks at the list of games every two seconds on a detached thread and reports those that have
 * ended. Each pass compares the list with the games the pass before saw running, so a game that
 * starts and ends between two passes goes unnoticed. A pass that finds none running may also clear
 * the service's playing mark.
 */
#include "kelvara_launcher_app/watch.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "kelvara_launcher_app/service.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "service_child.hpp"

namespace kelvara_launcher_app::commands {

using ruvo_launcher_lib::instances::Instance;

void Watch::pass() {
  // Taken before the list is read: a release that comes during the pass is later than this, so an
  // outdated list cannot clear its playing mark.
  const auto pass_start = std::chrono::steady_clock::now();
  std::vector<Instance> now = hooks_.list();
  std::vector<Instance> running;
  for (const Instance& i : now) {
    if (i.running) running.push_back(i);
  }
  if (running.empty()) service::clear_playing_if_released_before(pass_start);

  if (!previous_.empty()) {
    for (const Instance& before : previous_) {
      auto it = std::find_if(now.begin(), now.end(), [&](const Instance& i) { return i.id == before.id; });
      // Another launcher process may have told its page about this end already.
      if (it == now.end() || it->running || it->analysed) continue;
      std::optional<GameEvent> event = hooks_.game_ended(*it);
      (void)hooks_.mark_analysed(it->id);
      if (!event) continue;
      ruvo_launcher_lib::log_line(fmt::format("game {} ended: {}", it->pid, event->first));
      hooks_.emit(event->first, event->second);
    }
    // Sent once when the last game ends, since previous_ is empty from then on.
    if (running.empty()) hooks_.emit("games-ended", nullptr);
  }
  previous_ = std::move(running);
}

void start_watch(WatchHooks hooks) {
  Watch watch(std::move(hooks));
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    try {
      watch.pass();
    } catch (const std::exception& e) {
      ruvo_launcher_lib::log_line(fmt::format("launcher watch: {}", e.what()));
    } catch (...) {
      ruvo_launcher_lib::log_line("launcher watch: an unknown failure");
    }
  }
}

ruvo_launcher_api::Answer<void> spawn_watch(WatchHooks hooks) {
  try {
    std::thread([hooks = std::move(hooks)]() mutable {
      service::detail::name_this_thread("launcher watch");
      start_watch(std::move(hooks));
    }).detach();
  } catch (const std::system_error& e) {
    return tl::unexpected(e.code().message());
  }
  return {};
}

}  // namespace kelvara_launcher_app::commands
