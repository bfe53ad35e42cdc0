// The host side the command API sees in the page host: events go out to the
// browser as server-sent events, the preview service is the window's own
// client (released by a launch, as in the window), the self-test's name is
// the one the host was started with, the rest of a real window is absent.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ruvo_launcher_api/platform.hpp"

namespace page_host {

class TestPlatform final : public ruvo_launcher_api::Platform {
 public:
  using Sink = std::function<void(std::string_view event, const std::string& json)>;
  explicit TestPlatform(Sink sink, std::optional<std::string> selftest = std::nullopt)
      : sink_(std::move(sink)), selftest_(std::move(selftest)) {}

  void emit(std::string_view event, const nlohmann::json& payload) override;
  void launched() override;
  ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> renderer(const nlohmann::json& request,
                                                                         std::chrono::seconds limit) override;
  // The self-test's name the host was started with (--selftest), as the
  // window hands on KELVARA_LAUNCHER_SELFTEST.
  std::optional<std::string> selftest() override { return selftest_; }
  void before_update() override {}
  void quit() override {}

 private:
  Sink sink_;
  std::optional<std::string> selftest_;
};

}  // namespace page_host
