// The `vehicles` command: the catalog's vehicle scan with its progress pushed
// to the page as "vehicles-progress" events, at most one per 120 ms and
// always the last.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// Emits {"done", "total"} when the scan is complete or more than 120 whole
// milliseconds passed since the last event (or since it was made).
class VehicleProgressReporter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit VehicleProgressReporter(Platform& host, Clock clock = std::chrono::steady_clock::now);

  void operator()(std::size_t done, std::size_t total);

 private:
  Platform& host_;
  Clock clock_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point last_;
};

Answer<nlohmann::json> vehicles(Platform& host);

}  // namespace ruvo_launcher_api
