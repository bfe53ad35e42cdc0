/*
 * Keeps a record of each call the command API makes on the host and plays back the answers a test
 * has set. A single mutex guards the records and the answers, so commands may call in from other
 * threads while a test reads. A test sets its answers first, runs the commands, then reads the
 * records, which come back as copies and do not change under the reader.
 */
#include "ruvo_testing/test_platform.hpp"

namespace ruvo_testing {

void TestPlatform::emit(std::string_view event, const nlohmann::json& payload) {
  std::lock_guard<std::mutex> guard(lock_);
  events_.push_back({std::string(event), payload});
}

void TestPlatform::launched() {
  std::lock_guard<std::mutex> guard(lock_);
  ++launched_;
}

// The call is recorded before the script is looked at, so a request that fails for want of a
// script still shows up in renderer_calls(). The script is copied under the lock, so script() can
// replace it during a running call, and a scripted answer may itself use this object without a
// deadlock.
Answer<RendererAnswer> TestPlatform::renderer(const nlohmann::json& request, std::chrono::seconds limit) {
  Script script;
  {
    std::lock_guard<std::mutex> guard(lock_);
    renderer_calls_.push_back({request, limit});
    script = script_;
  }
  // Outside the lock: a scripted answer may wait, as the real service does.
  if (!script) return tl::unexpected(std::string("no preview service in this test"));
  return script(request, limit);
}

std::optional<std::string> TestPlatform::selftest() {
  std::lock_guard<std::mutex> guard(lock_);
  return selftest_;
}

void TestPlatform::before_update() {
  std::lock_guard<std::mutex> guard(lock_);
  ++before_update_;
}

// The path is recorded in either case. An empty outer optional means the host has no answer of its
// own, while an Answer holding an error is a real, failed answer.
std::optional<Answer<std::filesystem::path>> TestPlatform::support_package(const std::filesystem::path& at) {
  std::lock_guard<std::mutex> guard(lock_);
  support_paths_.push_back(at);
  if (!support_overridden_) return std::nullopt;
  return support_answer_;
}

std::optional<ruvo_launcher_api::CrashRecord> TestPlatform::previous_run_crash() {
  std::lock_guard<std::mutex> guard(lock_);
  return crash_;
}

void TestPlatform::quit() {
  std::lock_guard<std::mutex> guard(lock_);
  ++quit_;
}

void TestPlatform::script(Script renderer) {
  std::lock_guard<std::mutex> guard(lock_);
  script_ = std::move(renderer);
}

void TestPlatform::answer_selftest(std::optional<std::string> name) {
  std::lock_guard<std::mutex> guard(lock_);
  selftest_ = std::move(name);
}

void TestPlatform::answer_support_package(std::optional<Answer<std::filesystem::path>> answer) {
  std::lock_guard<std::mutex> guard(lock_);
  support_overridden_ = true;
  support_answer_ = std::move(answer);
}

void TestPlatform::answer_previous_crash(std::optional<ruvo_launcher_api::CrashRecord> crash) {
  std::lock_guard<std::mutex> guard(lock_);
  crash_ = std::move(crash);
}

std::vector<Event> TestPlatform::events() const {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}

std::vector<RendererCall> TestPlatform::renderer_calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return renderer_calls_;
}

std::vector<std::filesystem::path> TestPlatform::support_package_paths() const {
  std::lock_guard<std::mutex> guard(lock_);
  return support_paths_;
}

int TestPlatform::launched_count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return launched_;
}

int TestPlatform::before_update_count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return before_update_;
}

int TestPlatform::quit_count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return quit_;
}

}  // namespace ruvo_testing
