// A host of the command API for the benchmarks: its preview service answers at
// once with an empty answer, and it records nothing, so a figure holds only the
// command's own work.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace bench {

class QuietHost : public ruvo_launcher_api::Platform {
 public:
  void emit(std::string_view, const nlohmann::json&) override {}
  void launched() override {}
  ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> renderer(const nlohmann::json&, std::chrono::seconds) override {
    return ruvo_launcher_api::RendererAnswer{};
  }
  std::optional<std::string> selftest() override { return std::nullopt; }
  void before_update() override {}
  void quit() override {}
};

}  // namespace bench
