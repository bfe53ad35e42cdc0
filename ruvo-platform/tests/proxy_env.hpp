// The six proxy variables set as a test says and put back afterwards, with the
// proxy found once forgotten before and after.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "ruvo_platform/proxy.hpp"
#include "ruvo_testing/env.hpp"

class ProxyEnv {
 public:
  // Values in the order of proxy::kVariables; none: unset.
  explicit ProxyEnv(const std::array<std::optional<std::string>, 6>& values = {}) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      vars_[i] = std::make_unique<ruvo_testing::ScopedEnv>(std::string(ruvo_platform::proxy::kVariables[i]), values[i]);
    }
    ruvo_platform::proxy::reset_for_tests();
  }
  ~ProxyEnv() {
    for (auto& v : vars_) v.reset();
    ruvo_platform::proxy::reset_for_tests();
  }

 private:
  std::array<std::unique_ptr<ruvo_testing::ScopedEnv>, 6> vars_;
};

// Only http_proxy set.
inline std::array<std::optional<std::string>, 6> only_http_proxy(std::string value) {
  return {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(value)};
}
