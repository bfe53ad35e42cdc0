/*
 * Passes background work to the launcher library and wraps the records it gives back as JSON. No
 * state is kept here between calls, and a cleanup answers in the same JSON form as a status
 * request, so a caller can read both alike.
 */
#include "ruvo_launcher_api/background.hpp"

#include "ruvo_launcher_lib/status/poll.hpp"
#include "ruvo_launcher_lib/status/storage.hpp"

namespace ruvo_launcher_api::background {

namespace storage = ruvo_launcher_lib::storage;

void automatic_cleanup() { storage::automatic_cleanup(); }

ruvo_cfg::Result<nlohmann::json> poll() { return nlohmann::json(ruvo_launcher_lib::poll_json(ruvo_launcher_lib::poll())); }

Answer<nlohmann::json> storage_status() { return nlohmann::json(storage::status_json(storage::status())); }

Answer<nlohmann::json> storage_cleanup(std::string_view scope, bool clear) {
  auto cleaned = storage::cleanup(scope, clear);
  if (!cleaned) return tl::unexpected(ruvo_cfg::err(cleaned.error()));
  return nlohmann::json(storage::status_json(*cleaned));
}

}  // namespace ruvo_launcher_api::background
