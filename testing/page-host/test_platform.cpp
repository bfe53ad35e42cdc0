#include "test_platform.hpp"

namespace page_host {

void TestPlatform::emit(std::string_view event, const nlohmann::json& payload) {
  sink_(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> TestPlatform::renderer(const nlohmann::json&,
                                                                                     std::chrono::seconds) {
  return tl::unexpected(std::string("the game program was not found"));
}

}  // namespace page_host
