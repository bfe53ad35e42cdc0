// The rendezvous bridge: a session hosted through the tunnel program announces
// its public web address on a pub/sub topic derived from its session id,
// signed with the host's key. The session query asks it last.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo_net::bridge {

// The tunnel address of the newest valid relay announcement of the session,
// or nothing (also when RUVO_NO_BRIDGE is set, with any value: then nothing is asked).
std::optional<std::string> lookup_tunnel(std::uint64_t session);

// "vask2qe-" and 24 lower-case hexadecimal digits derived from the session id.
std::string session_topic(std::uint64_t session);

// Of a topic's answer, the URL of the newest relay announcement that opens for
// the session and is fresh at `now`; of equal times the later line's.
std::optional<std::string> newest_tunnel(std::string_view topic_answer, std::uint64_t session, std::uint64_t now);

// The unescaped string value of the first `"key":"` in a line, or nothing.
std::optional<std::string> json_field(std::string_view line, std::string_view key);

}  // namespace ruvo_net::bridge
