// The small files the page keeps in the data folder: the player's notes on
// maps and vehicles (notes.json), the last duty choice (launcher-duty.json)
// and the favourite vehicles (favourite-buses.txt). Each is replaced whole
// through a temporary file and a rename; the start-up record reads the last two.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// data folder/"notes.json".
std::filesystem::path notes_path();
// The notes object; {} for a file that is missing, unreadable, not JSON or not an object.
Answer<nlohmann::json> notes_get();
// Stores the note under its normalised key, or removes it when the text is
// only white space; true. Saves are ordered one after the other.
Answer<nlohmann::json> notes_save(const std::string& key, const std::string& text);
// Writes the choice as given; true.
Answer<nlohmann::json> choice_save(const nlohmann::json& choice);
// Writes the entries normalised, one a line; true.
Answer<nlohmann::json> favourites_save(const std::vector<std::string>& list);

}  // namespace ruvo_launcher_api
