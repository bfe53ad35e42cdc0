#include "ruvo_launcher_api/servers.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "ruvo_cfg/log.hpp"
#include "ruvo_launcher_lib/drives/join_check.hpp"
#include "ruvo_net/tunnel.hpp"

namespace ruvo_launcher_api {

namespace {

constexpr std::string_view kTunnelTarget = "ruvo_launcher_api::servers";

// The threads are not joined; they are only counted, so that tests can wait.
struct TunnelThreads {
  std::mutex lock;
  std::condition_variable ended;
  int running = 0;
};

TunnelThreads& tunnel_threads() {
  static TunnelThreads t;
  return t;
}

// The page is never told how it went; launcher.log is.
void prepare_tunnel_in_background() {
  try {
    if (auto program = ruvo_net::tunnel::ensure_cloudflared()) {
      ruvo_cfg::log::info(kTunnelTarget, "tunnel: the tunnel program is ready for hosting");
    } else {
      ruvo_cfg::log::warn(kTunnelTarget,
                          "tunnel: the tunnel program is not available; hosting works on the local network only");
    }
  } catch (const std::exception& e) {
    ruvo_cfg::log::error(kTunnelTarget, fmt::format("tunnel: preparing the tunnel program failed: {}", e.what()));
  } catch (...) {
    ruvo_cfg::log::error(kTunnelTarget, "tunnel: preparing the tunnel program failed");
  }
}

}  // namespace

Answer<nlohmann::json> check_join(std::string_view text) { return nlohmann::json(ruvo_launcher_lib::check_join(text)); }

Answer<nlohmann::json> prepare_tunnel() {
  TunnelThreads& t = tunnel_threads();
  {
    std::lock_guard hold(t.lock);
    ++t.running;
  }
  try {
    std::thread([] {
      prepare_tunnel_in_background();
      TunnelThreads& threads = tunnel_threads();
      std::lock_guard hold(threads.lock);
      --threads.running;
      threads.ended.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    {
      std::lock_guard hold(t.lock);
      --t.running;
    }
    ruvo_cfg::log::error(kTunnelTarget, fmt::format("tunnel: the preparation could not start: {}", e.what()));
    return tl::unexpected(fmt::format("the preparation could not start: {}", e.what()));
  }
  return nlohmann::json(nullptr);
}

void wait_tunnel_threads_for_tests() {
  TunnelThreads& t = tunnel_threads();
  std::unique_lock hold(t.lock);
  t.ended.wait(hold, [&] { return t.running == 0; });
}

}  // namespace ruvo_launcher_api
