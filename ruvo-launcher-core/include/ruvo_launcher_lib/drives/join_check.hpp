// What the text typed into the multiplayer join field means, and which
// sessions this computer hosts right now.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_lib/drives/join_target.hpp"

namespace ruvo_launcher_lib {

// {"ok": valid target, "text": its description or the reason it is none (in
// the player's language), "local": the sessions hosted here}. Never fails.
nlohmann::ordered_json check_join(std::string_view text,
                                  const join_target::DescribeJoin& describe = join_target::describe_join);

}  // namespace ruvo_launcher_lib
