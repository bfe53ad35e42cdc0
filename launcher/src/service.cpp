/*
 * Answers each preview request at once with an error text, whatever the request or its time limit;
 * release and stop do nothing.
 */
#include "service.hpp"

namespace kelvara_launcher_app::service {

void release() {}

void stop() {}

ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> request(const nlohmann::json& /*request*/,
                                                                     std::chrono::seconds /*limit*/) {
  return tl::unexpected(std::string("the preview helper is not part of this build"));
}

}  // namespace kelvara_launcher_app::service
