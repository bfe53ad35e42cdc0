// What a typed multiplayer join target means. The networking subsystem owns the
// full rules (session codes, addresses, host names, web servers); until it is
// part of the build, `describe_join` here is a stand-in that knows the
// local-network search words and refuses only texts that can never be a target.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::join_target {

// A one-line English description of the target, or an error whose message
// explains why the text is no target. `text` comes trimmed (possibly empty).
//
// Stand-in rules: "", "auto", "discover" and "search" (any ASCII case) search
// the local network; all digits must be a port 1..65535; a text holding white
// space or control characters, or beginning with "-" (the engine would read it
// as an option), is refused; anything else is accepted as "the host at {}".
ruvo_cfg::Result<std::string> describe_join(std::string_view text);

// The seam through which callers reach `describe_join`, so that the real
// networking rules can replace the stand-in without touching them.
using DescribeJoin = std::function<ruvo_cfg::Result<std::string>(std::string_view)>;

}  // namespace ruvo_launcher_lib::join_target
