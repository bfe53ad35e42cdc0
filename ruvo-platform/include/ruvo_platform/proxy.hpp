// The system's proxy, as the environment names it, found once per process, and
// which requests use it. Every request of the launcher chooses its route here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruvo_platform/http.hpp"

namespace ruvo_platform::proxy {

// The variables looked at, in this order; the first usable one wins.
inline constexpr std::string_view kVariables[] = {"HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                                                  "all_proxy",   "HTTP_PROXY",  "http_proxy"};

// The first of the variables that is set, valid UTF-8 and not blank, trimmed.
std::optional<std::string> from_env();

// The proxy address found on the first call ("http://" put in front when it has
// no "://"), or none; later calls answer the same, whatever the environment says.
std::optional<std::string> system_proxy();

// The address for messages: credentials and everything after the host removed.
std::string redact(std::string_view address);

// The route through the system proxy: the found address when the client can
// use it; otherwise straight to the host (the refusal is logged once).
http::Proxy system_route();

// Who asks. Hosts of sessions are reached directly (they are on the local
// network, a VPN or a tunnel's own address); the public server list goes
// directly too; everything fetched from the project's services goes through
// the system proxy.
enum class Caller { updater, plugin_catalog, pubsub_topics, tunnel_download, host_status, server_list };

http::Proxy for_caller(Caller caller);

// Forgets the found proxy, so that a test finds it afresh.
void reset_for_tests();

}  // namespace ruvo_platform::proxy
