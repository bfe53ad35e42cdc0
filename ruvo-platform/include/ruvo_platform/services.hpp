// What the network and update code needs of the launcher core, handed down at
// start-up: the core installs this record (see ruvo-launcher-core's data_dir),
// so nothing here includes a core header.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruvo_platform::services {

struct Services {
  std::function<std::filesystem::path()> data_dir;  // the launcher's data folder
  std::string version;                              // the running launcher's version text
  std::function<std::string(std::string_view)> translate;  // an English text in the player's language
};

// Puts the record in place for the whole process (replacing any earlier one).
void install(Services services);

// The data folder; none before a record with one is installed.
std::optional<std::filesystem::path> data_dir();

// The running version; "0.0.0" before a record is installed.
std::string version();

// The English text in the player's language; the text itself before a record
// with a translation is installed.
std::string translate(std::string_view english);

// The launcher's settings object as its settings reader gives it (every
// default filled in, an unreadable file counting as empty); the core installs
// the reader, since the settings syntax is the core's.
void install_settings_reader(std::function<nlohmann::json()> read);
// None before a reader is installed.
std::optional<nlohmann::json> settings();

}  // namespace ruvo_platform::services
