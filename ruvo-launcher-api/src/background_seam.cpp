/*
 * Defines the same background functions for a build without that work: the cleanup does nothing
 * and the others fail with one shared message. The signatures match the real ones, so a program
 * can link only one of the two.
 */
#include "ruvo_launcher_api/seams/background.hpp"

#include "ruvo_launcher_lib/i18n.hpp"

namespace ruvo_launcher_api::background {

namespace {
constexpr std::string_view kMissing = "the launcher's background work is not part of this build";
}

void automatic_cleanup() {}

ruvo_cfg::Result<nlohmann::json> poll() { return ruvo_cfg::fail(std::string(kMissing)); }

Answer<nlohmann::json> storage_status() { return tl::unexpected(std::string(kMissing)); }

Answer<nlohmann::json> storage_cleanup(std::string_view /*scope*/, bool /*clear*/) {
  return tl::unexpected(ruvo_launcher_lib::tr(kMissing));
}

}  // namespace ruvo_launcher_api::background
