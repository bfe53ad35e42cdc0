// The multiplayer page's commands: the player's saved servers (servers.json),
// a host's status, the public server list, what a typed join target means,
// and getting the tunnel program ready for hosting.
#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// servers.json in the data folder.
std::filesystem::path servers_path();

// The saved list, with the official entry {"address": "kelvara", "name":
// "Kelvara | Official Server"} in front when no object in it names the official
// server. A missing or unreadable file, or one holding no list, reads as the
// empty list; nothing is written.
Answer<nlohmann::json> servers_get();

// Stores any value as servers.json (indented), replacing the file whole
// through a temporary file; answers true.
Answer<nlohmann::json> servers_save(const nlohmann::json& list);

// The status of a host by address or session code: {name, motd, map, players,
// max_players, version, icon, date, time, weather, password, vehicles,
// fleet_version, fleet, reached_at}. What the host says of itself is shown as
// the public list shows it: name and message moderated, every other text
// cleaned and cut, the icon kept only when it is a PNG of at most 128x128
// within 256 KiB (a data address), otherwise null.
Answer<nlohmann::json> server_query(std::string_view address);

// The public server list from the endpoint table's `server_list`, moderated:
// [{id, address, name, motd, map, players, max_players, version, covered, icon}].
Answer<nlohmann::json> public_servers();

// The core's join check of the text, unchanged: {"local", "ok", "text"}. A
// text that is no join target answers ok false with the reason; never an error.
Answer<nlohmann::json> check_join(std::string_view text);

// Starts finding, or downloading and checking, the tunnel program on a thread
// of its own and answers null at once; the outcome goes to launcher.log
// ("tunnel: ..."). Fails only when the thread cannot be started.
Answer<nlohmann::json> prepare_tunnel();

// Waits until every thread started by `prepare_tunnel` has ended. Tests only.
void wait_tunnel_threads_for_tests();

}  // namespace ruvo_launcher_api
