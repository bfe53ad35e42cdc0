// The engine's preview service: at most one long-lived engine child started
// with "--launcher-service", spoken to in JSON lines with numeric ids on its
// standard input and output. Answers come back in any order and are matched by
// id; an answer with "len" is followed by exactly that many raw bytes. While a
// drive runs the child is let go and look, warm and frame get a short answer
// without waking a new one.
//
// The window's Platform connects `renderer` (renderer), `release` (launched,
// before_update) and `stop` (the application's exit); the game watcher calls
// `clear_playing_if_released_before`.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace kelvara_launcher_app::service {

using ruvo_launcher_api::Answer;
using ruvo_launcher_api::RendererAnswer;

// The largest byte payload one answer may announce; more is a broken child.
inline constexpr std::uint64_t kMaxPayload = 512ull * 1024 * 1024;

// Sends `request` (an object with "cmd"; its "id" is replaced) and waits at
// most `limit` for the answer and its bytes. A child that gave nothing back
// within that time has stopped answering: it is ended (see
// Waiters::stopped_answering) and the next request starts a fresh one.
Answer<RendererAnswer> renderer(const nlohmann::json& request, std::chrono::milliseconds limit);

// A drive started or an update is about to be installed: the child finishes
// what it has (10 s at most), is asked to quit, and is killed 20 s after the
// release at the latest; until the watcher clears it, look, warm and frame get
// the short answer.
void release();

// The program ends: the child is asked to quit and killed after 0.5 s.
void stop();

// The watcher's pass found no game running: the drive is over unless the
// release happened after `pass_start`.
void clear_playing_if_released_before(std::chrono::steady_clock::time_point pass_start);

// Whether the service is released for a drive.
bool playing();

// Tests only.
struct Limits {
  std::chrono::milliseconds drain{10'000};       // release: open requests may finish
  std::chrono::milliseconds kill_after{20'000};  // release: killed by then
  std::chrono::milliseconds release_poll{50};
  std::chrono::milliseconds stop_wait{500};
  std::chrono::milliseconds stop_poll{20};
  std::chrono::milliseconds write{5'000};  // one request line onto the child's input
};
void set_limits_for_tests(std::optional<Limits> limits);
// Stops the child, waits for every reader and release thread, and forgets the
// ids, the remembered look and the released state.
void reset_for_tests();
// Waits until no reader or release thread runs; false when `limit` passed first.
bool wait_background_for_tests(std::chrono::milliseconds limit);
// The current child's process id and the number of requests waiting on it.
std::optional<pid_t> child_for_tests();
std::size_t waiting_for_tests();

}  // namespace kelvara_launcher_app::service
