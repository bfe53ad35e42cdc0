#include "ruvo_cfg/log.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace ruvo_cfg::log {

namespace {

// The sink is swapped rarely and called from any reader thread: callers take a
// reference under the lock and call it outside, so a slow sink never blocks a swap.
struct Slot {
  std::mutex lock;
  std::shared_ptr<const Sink> sink;
};

Slot& slot() {
  static Slot s;
  return s;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::error: return "error";
    case Level::warn: return "warn";
    case Level::info: return "info";
    case Level::debug: return "debug";
  }
  return "info";
}

Sink set_sink(Sink sink) {
  auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  Slot& s = slot();
  std::lock_guard<std::mutex> guard(s.lock);
  std::shared_ptr<const Sink> before = std::exchange(s.sink, std::move(next));
  return before ? *before : Sink();
}

void write(Level level, std::string_view target, std::string_view text) {
  std::shared_ptr<const Sink> sink;
  {
    Slot& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    sink = s.sink;
  }
  try {
    if (sink) {
      (*sink)(level, target, text);
      return;
    }
    std::string line;
    line.reserve(text.size() + target.size() + 10);
    line.append(level_name(level)).append(" ").append(target).append(": ").append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {
    // A log line is never worth a failed read.
  }
}

}  // namespace ruvo_cfg::log
