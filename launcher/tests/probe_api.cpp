// Test program of the window: the real shell and page, with the command API
// wrapped by one thing a test of the window needs and the command API does not
// offer: a command that pushes an event through the host.
#include "bridge.hpp"

namespace {

namespace api = ruvo_launcher_api;

api::Answer<nlohmann::json> probe_call(std::string_view name, const nlohmann::json& args, api::Platform& host) {
  if (name == "probe_emit" && args.is_object()) {
    host.emit(args.value("event", std::string()), args.value("payload", nlohmann::json()));
    return nlohmann::json(true);
  }
  return api::call(name, args, host);
}

}  // namespace

void probe_setup() { kelvara_launcher_app::commands::set_api({probe_call, api::call_bytes}); }
