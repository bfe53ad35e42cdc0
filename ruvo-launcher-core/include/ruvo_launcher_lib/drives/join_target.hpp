// What a typed multiplayer join target means, by the networking rules
// (`ruvo_net::join_target`): session codes, addresses, host names, ports and
// web servers. Callers reach it through `DescribeJoin`, so tests can replace it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::join_target {

// A one-line English description of the target (white space at its ends does
// not count), or an error whose message explains why the text is no target.
// A text beginning with "-" is refused: it becomes the engine's argument after
// "--lan-join", where it would read as an option.
ruvo_cfg::Result<std::string> describe_join(std::string_view text);

using DescribeJoin = std::function<ruvo_cfg::Result<std::string>(std::string_view)>;

}  // namespace ruvo_launcher_lib::join_target
