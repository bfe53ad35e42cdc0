// The host side the command API sees in the page host: events go out to the
// browser as server-sent events, the preview service is the window's own
// client (released by a launch, as in the window), the rest of a real window
// is absent.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ruvo_launcher_api/platform.hpp"

namespace page_host {

class TestPlatform final : public ruvo_launcher_api::Platform {
 public:
  using Sink = std::function<void(std::string_view event, const std::string& json)>;
  explicit TestPlatform(Sink sink) : sink_(std::move(sink)) {}

  void emit(std::string_view event, const nlohmann::json& payload) override;
  void launched() override;
  ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> renderer(const nlohmann::json& request,
                                                                         std::chrono::seconds limit) override;
  std::optional<std::string> selftest() override { return std::nullopt; }
  void before_update() override {}
  void quit() override {}

 private:
  Sink sink_;
};

}  // namespace page_host
