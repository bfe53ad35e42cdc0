// What the player typed to join a session: nothing (search the local network),
// a session code, a port on this computer, an IP address with or without a
// port, a computer name, or the web address of a server reached over a
// WebSocket. One English sentence describes it, or says why it is no target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_net::join_target {

inline constexpr std::uint16_t kDefaultGamePort = 27015;
inline constexpr std::uint16_t kLastLanPort = 27024;     // a host without a port is tried up to here
inline constexpr std::uint16_t kDefaultStatusPort = 27025;  // the game port plus 10
inline constexpr std::uint8_t kLanProtocol = 18;         // what this launcher's engine speaks

// The description of the trimmed text, or the reason it is no target (the
// decoding messages of session codes among them). English; translated by the caller.
ruvo_cfg::Result<std::string> describe_join(std::string_view text);

}  // namespace ruvo_net::join_target
