// The invoke bridge: the one handler of the page's invocations. It knows the
// names `call` and `call_bytes` (carried to the command API on a blocking
// worker) and the shell's own commands; every other name is refused.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/api.hpp"

namespace kelvara_launcher_app::commands {

using ruvo_launcher_api::Bytes;

// Answers one invocation. The bridge calls exactly one of these, once, from
// whichever thread finished the work.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void json(nlohmann::json value) = 0;
  virtual void bytes(Bytes value) = 0;
  virtual void error(std::string text) = 0;
};

// The command API as the bridge reaches it.
struct Api {
  ruvo_launcher_api::Answer<nlohmann::json> (*call)(std::string_view, const nlohmann::json&,
                                                    ruvo_launcher_api::Platform&) = ruvo_launcher_api::call;
  ruvo_launcher_api::Answer<Bytes> (*call_bytes)(std::string_view, const nlohmann::json&,
                                                 ruvo_launcher_api::Platform&) = ruvo_launcher_api::call_bytes;
};
const Api& api();
// Set once at start-up, before the window exists (a test program wraps the real API).
void set_api(Api api);

// Handles one invocation: false, with the responder untouched, for a name the
// bridge does not know (compared byte for byte).
bool handler(std::string_view name, const nlohmann::json& args, const std::shared_ptr<Responder>& reply);

// The refusal of a name the bridge does not know.
std::string not_found(std::string_view name);

// The argument reader's texts.
std::string missing_key(std::string_view command, std::string_view key);
std::string invalid_arg(std::string_view command, std::string_view key, const nlohmann::json& value,
                        std::string_view expected);

}  // namespace kelvara_launcher_app::commands
