// The launcher's configuration `launcher.json` in the data folder: which
// original game folder, which engine program and which driver profile are in use.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

struct Config {
  std::string root;     // the original installation folder
  std::string game;     // the engine program
  std::string profile;  // the driver profile's name
  bool operator==(const Config&) const = default;
};

// The record as the command API and the file carry it: "root", "game", "profile".
nlohmann::ordered_json config_json(const Config& config);

// data folder/"launcher.json".
std::filesystem::path config_path();

// The stored configuration with its gaps filled by searching for the game
// folder and the engine program, and the default driver. Never fails, never writes.
Config load_config();

// The configuration exactly as stored; three empty fields when the file is
// missing or unreadable. Never fails.
Config load_config_raw();

// Replaces launcher.json with the record (through a temporary file beside it
// and a rename) and forgets the remembered game-folder search.
ruvo_cfg::Result<void> save_config(const Config& config);

}  // namespace ruvo_launcher_lib
