#include "test_platform.hpp"

#include "kelvara_launcher_app/service.hpp"

namespace page_host {

void TestPlatform::emit(std::string_view event, const nlohmann::json& payload) {
  // The window's watcher ends the drive's release in the pass that reports
  // "games-ended"; a test that pushes the event stands for that pass.
  if (event == "games-ended") kelvara_launcher_app::service::clear_playing_if_released_before(std::chrono::steady_clock::now());
  sink_(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The preview service as the window reaches it: the shell's client, which
// starts the engine program (the fake one in tests) with --launcher-service.
ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> TestPlatform::renderer(const nlohmann::json& request,
                                                                                     std::chrono::seconds limit) {
  return kelvara_launcher_app::service::renderer(request, limit);
}

void TestPlatform::launched() { kelvara_launcher_app::service::release(); }

}  // namespace page_host
