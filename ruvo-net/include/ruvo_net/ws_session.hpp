// The status of a session by its code: every address the code carries, and
// the rendezvous bridge's tunnel address, are asked at once; the first status
// wins, and the answer comes within 30 seconds whatever the network does.
#pragma once

#include <chrono>
#include <string_view>

#include "ruvo_cfg/error.hpp"
#include "ruvo_net/ws.hpp"

namespace ruvo_net::ws::session {

inline constexpr std::chrono::seconds kDeadline{30};

ruvo_cfg::Result<ServerInfo> query_session(std::string_view code);

// The same with other limits: the whole query's deadline and each request's
// own limit (tests stretch a request past the deadline).
struct Limits {
  std::chrono::milliseconds deadline = kDeadline;
  std::chrono::milliseconds request = kRequestLimit;
};
ruvo_cfg::Result<ServerInfo> query_session(std::string_view code, const Limits& limits);

}  // namespace ruvo_net::ws::session
