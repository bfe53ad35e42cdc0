/*
 * Lists the vehicles as JSON and reports the progress of the scan to the host as events, thinned
 * out by time.
 */
#include "ruvo_launcher_api/vehicles.hpp"

#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/catalog/vehicle_scan.hpp"

namespace ruvo_launcher_api {

// Time counts from construction, so even the first event has to wait.
VehicleProgressReporter::VehicleProgressReporter(Platform& host, Clock clock)
    : host_(host), clock_(std::move(clock)), last_(clock_()) {}

void VehicleProgressReporter::operator()(std::size_t done, std::size_t total) {
  // Held during the emit too, so concurrent calls send one after another.
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_);
  // The final report goes out at once; others need more than 120 ms since the last one, so 120 is
  // held back and 121 is sent.
  if (done != total && waited.count() <= 120) return;
  last_ = now;
  nlohmann::json payload = nlohmann::json::object();
  payload["done"] = static_cast<std::uint64_t>(done);
  payload["total"] = static_cast<std::uint64_t>(total);
  host_.emit("vehicles-progress", payload);
}

Answer<nlohmann::json> vehicles(Platform& host) {
  VehicleProgressReporter reporter(host);
  const auto list = ruvo_launcher_lib::list_vehicles_progress(
      [&](std::size_t done, std::size_t total) { reporter(done, total); });
  if (!list) return tl::unexpected(err(list.error()));
  try {
    return ruvo_launcher_lib::records_json(*list);
  } catch (const std::exception& e) {
    // An exception while building the JSON becomes an ordinary error answer.
    return tl::unexpected(std::string(e.what()));
  }
}

}  // namespace ruvo_launcher_api
