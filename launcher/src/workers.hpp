// The pool of blocking workers the page's commands run on. A command may wait
// for minutes (the engine's preview service), so the pool grows instead of
// queueing work behind a waiting command; idle workers end after a while.
#pragma once

#include <functional>

namespace kelvara_launcher_app::workers {

// Runs the job on a worker; false when no worker exists and none could be
// started (the job then never runs).
bool run(std::function<void()> job);

}  // namespace kelvara_launcher_app::workers
