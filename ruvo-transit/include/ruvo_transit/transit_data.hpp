// All eight transport documents of one map, read in one call from the map's
// `transport` folder on the disk. A missing file is no problem; one that
// cannot be read is one issue on line 0; nothing makes the load fail.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ruvo_transit/doc.hpp"
#include "ruvo_transit/electric.hpp"
#include "ruvo_transit/infra.hpp"
#include "ruvo_transit/routes.hpp"
#include "ruvo_transit/stations.hpp"

namespace ruvo_transit {

// The most of one document that is read. The documents are read again on every
// line listing: a hostile map must not make each listing read gigabytes.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{16} << 20;

struct TransitData {
  infra::Network network;
  stations::Stations stations;
  infra::Depots depots;
  routes::Routes routes;
  infra::Switches switches;
  infra::Signals signals;
  std::optional<electric::Electrification> catenary;
  std::optional<electric::Electrification> thirdrail;
  std::vector<std::string> files;  // the documents read, in reading order

  // Reads network.cfg, stations.cfg, depots.cfg, routes.cfg, catenary.cfg,
  // thirdrail.cfg, switches.cfg and signals.cfg, in that order, from the map
  // folder's `transport`, each found in any letter case. Every document's
  // issues go to the end of `issues`, document by document.
  static TransitData load(const std::filesystem::path& map_folder, std::vector<Issue>& issues);
};

}  // namespace ruvo_transit
