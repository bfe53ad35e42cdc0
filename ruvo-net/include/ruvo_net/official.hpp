// The official server, named "kelvara" instead of an address in the server
// list: its current address is announced on a fixed pub/sub topic, signed with
// the official key, and read afresh at each use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_net::official {

// Whether the text, without surrounding white space, is "kelvara" in any ASCII case.
bool is_alias(std::string_view text);

// The official server's address from the newest valid announcement, or why
// there is none.
ruvo_cfg::Result<std::string> resolve();

// `resolve` for the alias; any other text as it is.
ruvo_cfg::Result<std::string> resolve_target(std::string_view text);

// Of a topic's answer (one JSON object per line), the address of the newest
// announcement signed with `key` and fresh at `now`; of equal times the later line's.
std::optional<std::string> newest_address(std::string_view topic_answer, const std::vector<std::uint8_t>& key,
                                          std::uint64_t now);

// The bytes of a hexadecimal text (trimmed; either letter case), or nothing.
std::optional<std::vector<std::uint8_t>> unhex(std::string_view text);

}  // namespace ruvo_net::official
