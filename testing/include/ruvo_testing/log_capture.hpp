// What the libraries' log hook receives during a scope, for tests to look at.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/log.hpp"

namespace ruvo_testing {

struct LogLine {
  ruvo_cfg::log::Level level;
  std::string target;
  std::string text;
};

// Takes the log hook for its lifetime and puts the former sink back afterwards.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] std::vector<LogLine> lines() const;
  // The texts alone, in order.
  [[nodiscard]] std::vector<std::string> texts() const;
  // Whether some line's text holds `part`.
  [[nodiscard]] bool contains(std::string_view part) const;

 private:
  mutable std::mutex lock_;
  std::vector<LogLine> lines_;
  ruvo_cfg::log::Sink before_;
};

}  // namespace ruvo_testing
