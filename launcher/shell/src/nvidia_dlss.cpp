/*
 * Answers fixed values: a status with nothing installed and the runtime's libraries listed as
 * missing, and an install that fails on every path.
 */
#include "kelvara_launcher_app/nvidia_dlss.hpp"

#include <string>

namespace kelvara_launcher_app::nvidia_dlss {

nlohmann::json status() {
  return {{"installed", false},
          {"missing", {"sl.interposer.dll", "sl.common.dll", "sl.dlss.dll", "nvngx_dlss.dll"}},
          {"rtx", false},
          {"supported", false}};
}

// Accepting the terms only changes which error comes back.
ruvo_launcher_api::Answer<nlohmann::json> install(bool accepted_terms) {
  if (!accepted_terms) return tl::unexpected(std::string("Read and accept the NVIDIA SDK license before installing"));
  return tl::unexpected(std::string("NVIDIA DLSS installation is available only on Windows"));
}

}  // namespace kelvara_launcher_app::nvidia_dlss
