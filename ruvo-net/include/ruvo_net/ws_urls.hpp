// The addresses at which a host is reached over the web: the WebSocket URL of a
// web server target, its HTTP base, and the list of bases at which a host's
// status service may answer. Unusable texts give nothing or an empty list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_net::ws::urls {

// The WebSocket URL of a web server target: a ws, wss, http or https URL, or,
// without a scheme, a host under the tunnel service's quick-tunnel domain.
// Scheme and host come lower-cased and default ports are dropped.
std::optional<std::string> ws_url(std::string_view text);

// The HTTP base of a web server target (scheme, host, port and path, without
// a trailing "/"), or nothing when `ws_url` gives nothing.
std::optional<std::string> http_base(std::string_view text);

// Where a host's status may answer, in the order to ask, each once.
std::vector<std::string> web_bases(std::string_view address);

}  // namespace ruvo_net::ws::urls
