// Every remote address and pinned value the launcher uses, in one table: each
// has a default fixed at build time, and each can be replaced by a member of
// `endpoints.json` in the data folder, read once per process. A replacement
// that fails its check (an address that is not https, a digest that is not 64
// hexadecimal characters, ...) is logged and the default stays.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_cfg::endpoints {

struct Endpoints {
  std::string release_api;          // base of the code host's REST API for the launcher's repository
  std::string project_page;         // the repository's web page
  std::string web_host;             // the code host's web host name, for messages
  std::string broken_list;          // the published list of broken releases (JSON)
  std::string server_list;          // base of the public server list
  std::string pubsub_base;          // base of the public publish/subscribe topic service
  std::string official_topic;       // the official server's topic there
  std::string official_key;         // the official Ed25519 public key, 64 hexadecimal characters; empty: none
  std::string quick_tunnel_domain;  // the tunnel service's domain for quick tunnels
  std::string tunnel_host;          // where the tunnel program's releases are downloaded from
  std::string tunnel_release;       // the pinned release tag of the tunnel program
  std::string tunnel_sha256;        // its pinned digest, 64 lower-case hexadecimal characters; empty: none
  std::string web_site;             // the project's web site, offered by the Discord presence
  std::string discord_app_id;       // decimal digits; empty: none
  std::string discord_invite;       // the invitation address of the project's Discord server
  // Plugin code and pictures are downloaded from these: each must be https, or
  // http to a loopback host. Bases have no trailing "/": "/{id}/..." follows.
  std::string plugin_catalog;       // the plugin catalogue document (catalog.json)
  std::string plugin_files;         // the folder "plugins" beside it, holding each plugin's files under its id
  std::string plugin_source;        // the catalogue repository's page of a plugin, followed by "/{id}"
  std::string addons;               // the add-on list document (addons.json)
  std::string addon_pictures;       // the folder "addons" beside it, holding each add-on's picture under its id

  bool operator==(const Endpoints&) const = default;
};

// The values fixed at build time.
const Endpoints& builtin();

// The built-in values with the valid members of a JSON text laid over them.
// Every member that is refused, and a text that is no JSON object, adds a line
// to `complaints` (without the values themselves).
Endpoints parse(std::string_view json_text, std::vector<std::string>& complaints);

// home/".kelvara"/"endpoints.json"; none without a home folder.
std::optional<std::filesystem::path> file_path();

// The table in force: read from the file on first use, the built-in values when
// there is none or it cannot be read; never looked at again in this process.
std::shared_ptr<const Endpoints> current();

// Where the release check asks: RUVO_UPDATE_URL when it is set, else the
// release API's latest release.
std::string release_check_address();
// Where the list of broken releases is read: RUVO_HEALTH_URL when it is set
// (even to nothing), else the table's address.
std::string broken_list_address();
// The tunnel program's download address for the table's host and release.
std::string tunnel_download_address(const Endpoints& table, std::string_view asset);

// Whether code may be downloaded from this address: https with a host, or http
// to a loopback host (127.0.0.0/8, [::1], localhost). Credentials, white space,
// control characters and backslashes are refused.
bool code_address_ok(std::string_view address);

// Whether a host (as written in an address: IPv6 in brackets) is this machine's
// loopback: localhost, 127.0.0.0/8 in dotted form, or [::1].
bool loopback_host(std::string_view host);

// Forgets the table read, so that a test reads the file again.
void reset_for_tests();

}  // namespace ruvo_cfg::endpoints
