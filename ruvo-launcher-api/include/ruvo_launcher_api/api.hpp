// The one door through which the page reaches the launcher: a named command
// with one JSON value of arguments, answered with JSON (`call`) or bytes
// (`call_bytes`). Both run on blocking workers, never on the window's loop.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// Runs a command of the table; an error text comes back translated into the
// player's language.
Answer<nlohmann::json> call(std::string_view name, const nlohmann::json& args, Platform& host);

// Runs one of the byte commands; its error texts are not translated.
Answer<Bytes> call_bytes(std::string_view name, const nlohmann::json& args, Platform& host);

}  // namespace ruvo_launcher_api
