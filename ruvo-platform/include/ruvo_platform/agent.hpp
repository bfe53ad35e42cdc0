// The HTTP agent of the self-updater and the plugin catalogue's download: made
// fresh for each request or try, never shared between threads.
#pragma once

#include <string>

#include "ruvo_platform/http.hpp"

namespace ruvo_platform::updater {

// "Kelvara/{version} (updater)" with the running version.
std::string user_agent();

// A client that identifies the launcher, gives up on a connection after 20 s
// and on a silent one after 30 s without a byte, follows up to 5 redirects and
// goes through the system proxy when the client can use it (else directly).
http::Client agent();

}  // namespace ruvo_platform::updater
