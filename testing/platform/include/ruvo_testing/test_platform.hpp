// A host for the command API in tests: it records what the commands ask of it
// and answers the engine's preview service through a scripted fake.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_testing {

using ruvo_launcher_api::Answer;
using ruvo_launcher_api::RendererAnswer;

struct Event {
  std::string name;
  nlohmann::json payload;
};

struct RendererCall {
  nlohmann::json request;
  std::chrono::seconds limit;
};

class TestPlatform : public ruvo_launcher_api::Platform {
 public:
  // The preview service's answer to a request; without a script every
  // request fails with "no preview service in this test".
  using Script = std::function<Answer<RendererAnswer>(const nlohmann::json& request, std::chrono::seconds limit)>;

  void emit(std::string_view event, const nlohmann::json& payload) override;
  void launched() override;
  Answer<RendererAnswer> renderer(const nlohmann::json& request, std::chrono::seconds limit) override;
  std::optional<std::string> selftest() override;
  void before_update() override;
  std::optional<Answer<std::filesystem::path>> support_package(const std::filesystem::path& at) override;
  std::optional<ruvo_launcher_api::CrashRecord> previous_run_crash() override;
  void quit() override;

  // What the host answers (set before the commands run).
  void script(Script renderer);
  void answer_selftest(std::optional<std::string> name);
  void answer_support_package(std::optional<Answer<std::filesystem::path>> answer);
  void answer_previous_crash(std::optional<ruvo_launcher_api::CrashRecord> crash);

  // What the commands asked, in order.
  std::vector<Event> events() const;
  std::vector<RendererCall> renderer_calls() const;
  std::vector<std::filesystem::path> support_package_paths() const;
  int launched_count() const;
  int before_update_count() const;
  int quit_count() const;

 private:
  mutable std::mutex lock_;
  Script script_;
  std::optional<std::string> selftest_;
  std::optional<Answer<std::filesystem::path>> support_answer_;
  bool support_overridden_ = false;
  std::optional<ruvo_launcher_api::CrashRecord> crash_;
  std::vector<Event> events_;
  std::vector<RendererCall> renderer_calls_;
  std::vector<std::filesystem::path> support_paths_;
  int launched_ = 0;
  int before_update_ = 0;
  int quit_ = 0;
};

}  // namespace ruvo_testing
