#include "ruvo_launcher_api/api.hpp"

#include <fmt/format.h>

#include "ruvo_launcher_lib/i18n.hpp"

namespace ruvo_launcher_api {

namespace {

Answer<nlohmann::json> answer(std::string_view name, const nlohmann::json& /*args*/, Platform& /*host*/) {
  return tl::unexpected(fmt::format("unknown command {}", name));
}

}  // namespace

Answer<nlohmann::json> call(std::string_view name, const nlohmann::json& args, Platform& host) {
  auto result = answer(name, args, host);
  if (!result) return tl::unexpected(ruvo_launcher_lib::tr(result.error()));
  return result;
}

Answer<Bytes> call_bytes(std::string_view name, const nlohmann::json& /*args*/, Platform& /*host*/) {
  return tl::unexpected(fmt::format("unknown command {}", name));
}

}  // namespace ruvo_launcher_api
