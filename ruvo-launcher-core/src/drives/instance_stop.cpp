// Stopping a game: a polite SIGTERM first, so the engine ends as if the player
// quit and keeps the run; SIGKILL only when it has not ended after the wait.
#include <signal.h>

#include <mutex>
#include <thread>

#include "drives/instances_detail.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"

namespace ruvo_launcher_lib::instances {

using ruvo_cfg::fail;
using ruvo_cfg::Result;

namespace {

constexpr std::chrono::milliseconds kDefaultWait{8000};
constexpr std::chrono::milliseconds kPoll{100};

std::mutex wait_lock;
std::optional<std::chrono::milliseconds> test_wait;

std::chrono::milliseconds stop_wait() {
  std::lock_guard<std::mutex> guard(wait_lock);
  return test_wait.value_or(kDefaultWait);
}

enum class End : unsigned char { ByItself, Killed };

// Waits for `gone` to hold; false when the wait ran out first.
template <class Gone>
bool waited_for(Gone gone) {
  const auto until = std::chrono::steady_clock::now() + stop_wait();
  while (std::chrono::steady_clock::now() < until) {
    if (gone()) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

Result<End> stop_child(const Instance& game) {
  auto sent = detail::signal_child(game.id, SIGTERM);
  if (!sent) return fail(sent.error());
  if (*sent == detail::ChildStop::Gone) return End::ByItself;
  const auto gone = [&] {
    detail::reap();
    return !detail::is_our_child(game.id);
  };
  if (waited_for(gone) || gone()) return End::ByItself;
  auto killed = detail::signal_child(game.id, SIGKILL);
  if (!killed) return fail(killed.error());
  return *killed == detail::ChildStop::Killed ? End::Killed : End::ByItself;
}

Result<End> stop_other(const Instance& game) {
  if (!detail::same_process(game)) {
    return fail(trf("process {pid} is no longer the game that was started (it has ended; the id now "
                    "belongs to another program) - nothing was stopped",
                    {{"pid", game.pid}}));
  }
  if (auto e = detail::signal(game, SIGTERM)) {
    if (detail::same_process(game)) return fail(*e);
    return End::ByItself;
  }
  const auto gone = [&] { return !detail::same_process(game); };
  if (waited_for(gone) || gone()) return End::ByItself;
  if (auto e = detail::signal(game, SIGKILL)) {
    // Gone between the last look and the kill: it ended after all.
    if (!detail::same_process(game)) return End::ByItself;
    return fail(*e);
  }
  return End::Killed;
}

// The record is read again: the watcher may have written it meanwhile.
void finish(const std::filesystem::path& file, End end) {
  detail::RecordsLock records;
  detail::reap();
  detail::ReadRecord r = detail::read_record(file);
  if (r.state != detail::ReadState::Ok) return;
  Instance& game = r.record;
  game.running = false;
  if (!game.ended) game.ended = detail::now();
  if (end == End::Killed) game.killed = true;
  if (auto lan = detail::lan_file(game.id)) {
    std::error_code ec;
    std::filesystem::remove(*lan, ec);
  }
  detail::write(file, game);
}

}  // namespace

Result<bool> stop(std::uint32_t pid) {
  std::optional<detail::Stored> found;
  {
    // Not held through the wait below: listing and other records go on meanwhile.
    detail::RecordsLock records;
    detail::reap();
    for (detail::Stored& s : detail::read_all()) {
      if (s.record.pid == pid && detail::is_that_game(s.record)) {
        found = std::move(s);
        break;
      }
    }
    if (!found) return fail(trf("no running game with process id {pid} was started by the launcher", {{"pid", pid}}));
    found->record.stopping = detail::now();
    detail::write(*found);
  }

  const Instance& game = found->record;
  auto end = detail::is_our_child(game.id) ? stop_child(game) : stop_other(game);
  if (!end) return fail(end.error());
  finish(found->file, *end);
  return *end == End::ByItself;
}

void set_stop_wait_for_tests(std::optional<std::chrono::milliseconds> wait) {
  std::lock_guard<std::mutex> guard(wait_lock);
  test_wait = wait;
}

}  // namespace ruvo_launcher_lib::instances
