// The settings file's place, its text, and the one way to change it: every
// writer reads, changes and writes under one lock that also holds across the
// launcher's processes (a lock file in the data folder), so two changes made
// at the same time both land.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

// data_dir()/settings.cfg
std::filesystem::path settings_path();

// The file's text, none when there is no file. A file that is there but cannot
// be read is an error; bytes that are not UTF-8 become U+FFFD, so the lines
// around them still count.
ruvo_cfg::Result<std::optional<std::string>> read_settings_text();

// Changes the stored settings: under the lock, loads them, lets `change` edit
// the object and saves it, then answers the settings read back. An error of
// `change` saves nothing.
using SettingsChange = std::function<ruvo_cfg::Result<void>(nlohmann::json& settings)>;
ruvo_cfg::Result<nlohmann::json> update_settings(const SettingsChange& change);

// The in-process half of the lock `update_settings` holds (the other half is
// the lock file ".settings.lock" in the data folder). Not recursive: never
// take it around `update_settings`.
std::mutex& settings_write_lock();

}  // namespace ruvo_launcher_lib
