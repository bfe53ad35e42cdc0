// The window as the command API's host: one made for every command, holding
// nothing of its own; everything it does goes to the window application.
#pragma once

#include "ruvo_launcher_api/platform.hpp"

namespace kelvara_launcher_app::commands {

class Window final : public ruvo_launcher_api::Platform {
 public:
  void emit(std::string_view event, const nlohmann::json& payload) override;
  void launched() override;
  ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> renderer(const nlohmann::json& request,
                                                                        std::chrono::seconds limit) override;
  std::optional<std::string> selftest() override;
  void before_update() override;
  void quit() override;
};

}  // namespace kelvara_launcher_app::commands
