// What the network and update code needs of the launcher core, handed down at
// start-up: the core installs this record (see ruvo-launcher-core's data_dir),
// so nothing here includes a core header.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ruvo_platform::services {

struct Services {
  std::function<std::filesystem::path()> data_dir;  // the launcher's data folder
  std::string version;                              // the running launcher's version text
};

// Puts the record in place for the whole process (replacing any earlier one).
void install(Services services);

// The data folder; none before a record with one is installed.
std::optional<std::filesystem::path> data_dir();

// The running version; "0.0.0" before a record is installed.
std::string version();

}  // namespace ruvo_platform::services
