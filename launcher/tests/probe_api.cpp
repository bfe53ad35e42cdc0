// Test program of the window: the real shell and page, with the command API
// wrapped by two things a test of the window needs and the command API does not
// offer: a command that pushes an event through the host, and content pictures
// read straight from RUVO_CONTENT while the command API does not serve them.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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

api::Answer<api::Bytes> probe_call_bytes(std::string_view name, const nlohmann::json& args, api::Platform& host) {
  auto answer = api::call_bytes(name, args, host);
  if (answer || answer.error() != "unknown command content_picture") return answer;
  const char* content = std::getenv("RUVO_CONTENT");
  if (content == nullptr || !args.is_object() || !args.value("path", nlohmann::json()).is_string()) {
    return tl::unexpected(std::string("not found"));
  }
  const std::filesystem::path rel = args["path"].get<std::string>();
  for (const auto& part : rel) {
    if (part == ".." || rel.is_absolute()) return tl::unexpected(std::string("not found"));
  }
  std::ifstream in(std::filesystem::path(content) / rel, std::ios::binary);
  if (!in) return tl::unexpected(std::string("not found"));
  return api::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

void probe_setup() { kelvara_launcher_app::commands::set_api({probe_call, probe_call_bytes}); }
