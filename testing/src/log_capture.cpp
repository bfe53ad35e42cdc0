/*
 * Collects the log lines written during an object's life by putting its own sink in place of the
 * current one. The destructor puts the earlier sink back, so nested captures must end in reverse
 * order of their creation. The lines sit behind a mutex, since code under test may log from
 * several threads.
 */
#include "ruvo_testing/log_capture.hpp"

namespace ruvo_testing {

LogCapture::LogCapture() {
  // The sink holds this, so the object has to stay at its address while it is installed.
  before_ = ruvo_cfg::log::set_sink([this](ruvo_cfg::log::Level level, std::string_view target, std::string_view text) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(LogLine{level, std::string(target), std::string(text)});
  });
}

LogCapture::~LogCapture() { ruvo_cfg::log::set_sink(std::move(before_)); }

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lines_;
}

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> out;
  for (const LogLine& line : lines()) out.push_back(line.text);
  return out;
}

bool LogCapture::contains(std::string_view part) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const LogLine& line : lines_) {
    if (line.text.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace ruvo_testing
