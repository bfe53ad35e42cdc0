/*
 * Lists, installs and removes plugins by comparing a downloaded catalog with the plugins folder.
 * Both list and install download the catalog anew through entries, so nothing is cached between
 * them. The list also holds installed plugins that the catalog no longer has, so they can still be
 * shown. Removal needs no catalog and no network.
 */
#include "ruvo_launcher_api/plugin_catalog.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_platform/agent.hpp"

namespace ruvo_launcher_api::plugin_catalog {

namespace fs = std::filesystem;
namespace lib = ruvo_launcher_lib::plugin_catalog;
using nlohmann::json;

// Copies the shared agent's settings and proxy into a client of its own, so the tighter limits
// here affect no other user of the agent.
ruvo_cfg::Result<std::string> fetch(std::string_view address, std::uint64_t limit, std::chrono::milliseconds overall) {
  const ruvo_platform::http::Client agent = ruvo_platform::updater::agent();
  ruvo_platform::http::Settings settings = agent.settings();
  settings.body_limit = limit;
  settings.overall_timeout = overall;
  // What comes from here is plugin code: never from an unchecked peer.
  settings.secure_only = true;
  const ruvo_platform::http::Client client(agent.proxy(), std::move(settings));
  auto answer = client.fetch({.url = std::string(address)});
  if (answer) return std::move(answer->body);
  // Exceeding the limit gets its own message with the address, as the caller chose the limit;
  // other failures keep the client's text.
  if (answer.error().kind == ruvo_platform::http::Failure::Kind::too_large) {
    return ruvo_cfg::fail(fmt::format("{}: larger than expected", address));
  }
  return ruvo_cfg::fail(answer.error().text());
}

ruvo_cfg::Result<std::vector<lib::Entry>> entries() {
  auto body = fetch(ruvo_cfg::endpoints::current()->plugin_catalog, kCatalogBytes);
  if (!body) return tl::unexpected(body.error());
  // Bytes that are not valid UTF-8 are replaced before parsing, so the entries can later be put
  // into JSON.
  return lib::parse(lossy_utf8(*body));
}

// Finds plugins that are installed but not in `listed`. With no catalog entry to describe them,
// the folder name serves as both id and name, and no update is offered.
std::vector<json> gone(const fs::path& plugins, const std::vector<std::string>& listed) {
  std::vector<json> out;
  std::error_code ec;
  fs::directory_iterator it(plugins, ec);
  // A folder that does not exist or cannot be read means no such plugins, not a failed list.
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = lossy_utf8(it->path().filename().native());
    if (std::find(listed.begin(), listed.end(), name) != listed.end()) continue;
    const auto version = lib::installed(plugins, name);
    // Things in the folder for which no installed version is found are passed over, such as stray
    // files.
    if (!version) continue;
    out.push_back({{"id", name},
                   {"name", name},
                   {"installed", *version},
                   {"removed", true},
                   {"update", false},
                   {"tags", json::array()}});
  }
  // Directory order is unspecified; sorting by id keeps the list the same from call to call. The
  // reference access is valid because each record was given a text id above.
  std::sort(out.begin(), out.end(), [](const json& a, const json& b) {
    return a["id"].get_ref<const std::string&>() < b["id"].get_ref<const std::string&>();
  });
  return out;
}

Answer<json> list() {
  auto accepted = entries();
  if (!accepted) return tl::unexpected(err(accepted.error()));
  const auto plugins = lib::plugins_dir();
  const std::string source = ruvo_cfg::endpoints::current()->plugin_source;
  json records = json::array();
  std::vector<std::string> ids;
  for (const lib::Entry& entry : *accepted) {
    ids.push_back(entry.id);
    json record = entry.to_json();
    // plugins may be empty when there is no plugins folder; everything is then reported as not
    // installed, and the catalog is still shown.
    const std::optional<std::string> installed = plugins ? lib::installed(*plugins, entry.id) : std::nullopt;
    const auto have = installed ? lib::version(*installed) : std::nullopt;
    const auto offered = lib::version(entry.version);
    record["installed"] = installed ? json(*installed) : json(nullptr);
    // An update needs two readable versions and a strictly higher one in the catalog. An installed
    // version that cannot be read gives false, though its text still appears under "installed".
    record["update"] = have && offered && *offered > *have;
    record["source"] = fmt::format("{}/{}", source, entry.id);
    records.push_back(std::move(record));
  }
  // Runs after the loop because ids must hold the whole catalog; otherwise a listed plugin would
  // also show up as removed.
  if (plugins) {
    for (json& record : gone(*plugins, ids)) records.push_back(std::move(record));
  }
  return json{{"plugins", std::move(records)}};
}

Answer<json> install(std::string_view id) {
  auto accepted = entries();
  if (!accepted) return tl::unexpected(err(accepted.error()));
  const auto entry =
      std::find_if(accepted->begin(), accepted->end(), [&](const lib::Entry& e) { return e.id == id; });
  // Only an id in the catalog just downloaded can be installed, and this is settled before the
  // plugins folder is asked for.
  if (entry == accepted->end()) return tl::unexpected(fmt::format("{} is not in the plugin catalog", id));
  const auto plugins = lib::plugins_dir_to_change();
  if (!plugins) return tl::unexpected(err(plugins.error()));
  // The library downloads through this function, so plugin files get the same secure-only rule as
  // the catalog, with a size limit for each file.
  const auto files = [](const std::string& address) { return fetch(address, lib::kMaxFileBytes); };
  const auto done = lib::install(*plugins, *entry, files, ruvo_cfg::endpoints::current()->plugin_files);
  if (!done) return tl::unexpected(err(done.error()));
  // Answers with the version installed, so the caller need not list again to show it.
  return json(entry->version);
}

Answer<json> remove(std::string_view id) {
  const auto plugins = lib::plugins_dir_to_change();
  if (!plugins) return tl::unexpected(err(plugins.error()));
  const auto done = lib::remove(*plugins, id);
  if (!done) return tl::unexpected(err(done.error()));
  return json(true);
}

}  // namespace ruvo_launcher_api::plugin_catalog
