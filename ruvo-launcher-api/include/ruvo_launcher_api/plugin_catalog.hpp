// The plugin catalogue's commands: the catalogue downloaded afresh and shown
// with the state of the player's plugins folder, catalogue plugins installed,
// updated and removed. Also the one download of the catalogue and the add-on
// list: a GET through the updater's agent, bounded in bytes and in time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_api/platform.hpp"
#include "ruvo_launcher_lib/plugins/plugin_catalog.hpp"

namespace ruvo_launcher_api::plugin_catalog {

inline constexpr std::uint64_t kCatalogBytes = 4194304;
// Beside the agent's time-outs (which a byte every half minute would never
// reach): no download holds a command longer than this.
inline constexpr std::chrono::milliseconds kDownloadLimit{std::chrono::seconds(60)};

// The body of a GET of `address`, at most `limit` bytes ("{address}: larger
// than expected" beyond), ended after `overall` in all. Only https, or http to
// a loopback host, is asked, also on redirects.
ruvo_cfg::Result<std::string> fetch(std::string_view address, std::uint64_t limit,
                                    std::chrono::milliseconds overall = kDownloadLimit);

// The accepted entries of the catalogue, downloaded afresh.
ruvo_cfg::Result<std::vector<ruvo_launcher_lib::plugin_catalog::Entry>> entries();

// The removed-plugin records: folders of `plugins` installed from the
// catalogue whose id it no longer lists, sorted by id.
std::vector<nlohmann::json> gone(const std::filesystem::path& plugins, const std::vector<std::string>& listed);

// The commands `plugin_catalog`, `plugin_install` and `plugin_remove`.
Answer<nlohmann::json> list();
Answer<nlohmann::json> install(std::string_view id);
Answer<nlohmann::json> remove(std::string_view id);

}  // namespace ruvo_launcher_api::plugin_catalog
