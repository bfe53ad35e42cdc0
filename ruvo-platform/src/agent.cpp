#include "ruvo_platform/agent.hpp"

#include <chrono>

#include <fmt/format.h>

#include "ruvo_platform/proxy.hpp"
#include "ruvo_platform/services.hpp"

namespace ruvo_platform::updater {

std::string user_agent() { return fmt::format("Kelvara/{} (updater)", services::version()); }

http::Client agent() {
  http::Settings s;
  s.user_agent = user_agent();
  s.connect_timeout = std::chrono::seconds(20);
  s.read_timeout = std::chrono::seconds(30);
  s.overall_timeout = std::chrono::milliseconds(0);
  s.max_redirects = 5;
  // Release archives are streamed to disk; this only bounds a runaway answer.
  s.body_limit = 1ull << 30;
  return http::Client(proxy::for_caller(proxy::Caller::updater), std::move(s));
}

}  // namespace ruvo_platform::updater
