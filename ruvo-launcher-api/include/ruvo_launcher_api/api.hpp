// The one door through which the page reaches the launcher: a named command
// with one JSON value of arguments, answered with JSON (`call`) or bytes
// (`call_bytes`). Both run on blocking workers, never on the window's loop.
#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// Runs a command of the table; an error text comes back translated into the
// player's language.
Answer<nlohmann::json> call(std::string_view name, const nlohmann::json& args, Platform& host);

// Runs one of the byte commands; its error texts are not translated.
Answer<Bytes> call_bytes(std::string_view name, const nlohmann::json& args, Platform& host);

// The dispatcher behind `call`: the command's answer or its untranslated
// error text ("unknown command {}" for a name not in the table). Names match
// exactly, byte for byte. Keeps no state and takes no lock, so any number of
// commands, long ones included, run at once.
Answer<nlohmann::json> answer(std::string_view name, const nlohmann::json& args, Platform& host);

// The names `answer` knows and the byte commands, in ascending byte order.
std::vector<std::string_view> command_names();
std::vector<std::string_view> byte_command_names();

}  // namespace ruvo_launcher_api
