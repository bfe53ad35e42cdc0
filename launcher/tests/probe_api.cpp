// Test program of the window: the real shell and page, with the command API
// wrapped by what a test of the window needs and the command API does not
// offer: a command that pushes an event through the host, and a map listed
// (its picture is the one the page's self-test reads through the scheme).
#include "bridge.hpp"

namespace {

namespace api = ruvo_launcher_api;

api::Answer<nlohmann::json> probe_call(std::string_view name, const nlohmann::json& args, api::Platform& host) {
  if (name == "probe_emit" && args.is_object()) {
    host.emit(args.value("event", std::string()), args.value("payload", nlohmann::json()));
    return nlohmann::json(true);
  }
  if (name == "maps") return nlohmann::json::array({{{"file", "maps/Selftest/global.cfg"}, {"name", "Selftest"}}});
  return api::call(name, args, host);
}

}  // namespace

void probe_setup() { kelvara_launcher_app::commands::set_api({probe_call, api::call_bytes}); }
